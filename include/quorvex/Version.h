#ifndef QUORVEX_VERSION_H
#define QUORVEX_VERSION_H

/* The version of the library these headers belong to. A release that adds
   entry points raises the minor number; the shared libraries keep their
   SONAME as long as every earlier entry point and type stays as it was.
   The build checks that CMakeLists.txt's project version agrees. */

#define QX_VERSION_MAJOR 0
#define QX_VERSION_MINOR 2
#define QX_VERSION_PATCH 0
#define QX_VERSION_STRING "0.2.0"

/* One number for comparisons in the preprocessor:
   #if QX_VERSION >= QX_VERSION_OF(0, 2, 0) */
#define QX_VERSION_OF(major, minor, patch) ((major)*10000 + (minor)*100 + (patch))
#define QX_VERSION QX_VERSION_OF(QX_VERSION_MAJOR, QX_VERSION_MINOR, QX_VERSION_PATCH)

#endif
