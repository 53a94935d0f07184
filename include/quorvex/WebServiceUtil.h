#pragma once

// Everything a host needs: the error frame and host settings, the host's
// utility and XML document libraries, and the library's exported classes and
// functions.

#include <quorvex/Export.h>
#include <quorvex/platform/WinTypes.h>
#include <quorvex/platform/Archive.h>
#include <quorvex/platform/Registry.h>
#include <quorvex/utility/Tovek.h>
#include <quorvex/xmldoc/QXXmlDocument.h>
#include <quorvex/frame/ErrorFrame.h>
