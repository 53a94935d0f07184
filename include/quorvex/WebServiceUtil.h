#pragma once

// Everything a host needs: every public header of the library. The error
// frame and host settings, the host's utility and XML document libraries,
// the platform's internet, FTP, file and error-text classes, the prompt,
// progress and trace handlers, the library's exported classes, and the flat
// C interface.

#include <quorvex/Export.h>
#include <quorvex/Utf16Order.h>
#include <quorvex/Version.h>
#include <quorvex/platform/Archive.h>
#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/File.h>
#include <quorvex/platform/Ftp.h>
#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/platform/ProgressHandler.h>
#include <quorvex/platform/PromptHandler.h>
#include <quorvex/platform/Registry.h>
#include <quorvex/platform/SystemMessages.h>
#include <quorvex/platform/TraceHandler.h>
#include <quorvex/platform/WinTypes.h>

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/frame/HostDefaults.h>
#include <quorvex/utility/Tovek.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <quorvex/transport/HttpHeaderBuilder.h>
#include <quorvex/transport/ResponseCache.h>
#include <quorvex/transport/ServiceExceptionCheck.h>
#include <quorvex/transport/WebBatch.h>
#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/transport/WebProxySettings.h>
#include <quorvex/transport/WebTimeouts.h>

#include <quorvex/xml/NameSpaceInfo.h>
#include <quorvex/xml/NameSpaceMap.h>
#include <quorvex/xml/NameSpaceMapStack.h>
#include <quorvex/xml/XmlReader.h>

#include <quorvex/xls/ConstraintList.h>
#include <quorvex/xls/OrvantaUnits.h>
#include <quorvex/xls/OrvantaXmlUtil.h>

#include <quorvex/logins/ServerLogins.h>
#include <quorvex/servers/QXZBEncryptor.h>
#include <quorvex/servers/ServerCertificates.h>
#include <quorvex/servers/WebServerInfo.h>
#include <quorvex/servers/WebServerList.h>

#include <quorvex/csys/CSYSInfo.h>

#include <quorvex/flat/QXBatch.h>
#include <quorvex/flat/QXFlat.h>
