/* A host written in C that uses the installed library through its flat
   interface. Each action on the command line runs in turn; the first that
   fails ends the program with status 1.

     get URL    fetches the page and prints "status <code> length <bytes>",
                then the page's text on a line of its own
     ls SERVER  lists an FTP directory, SERVER being HOST PORT USER PASSWORD
                DIRECTORY separated by single spaces; prints one line per
                entry: "d NAME" for a directory, "- NAME" for a file

   Add an action by adding a function and a row to `actions`. */

#include <quorvex/flat/QXFlat.h>

#include <stdio.h>
#include <string.h>

static int Fail(const char* what) {
  fprintf(stderr, "%s failed (code %u): %s\n", what, (unsigned)QXGetErrorCode(),
          QXGetErrorMessage());
  return 0;
}

static int Get(CInternetSession* session, const char* url) {
  uint32_t service = 0;
  char server[256];
  char object[1024];
  uint16_t port = 0;
  if (!QXParseURL(url, &service, server, sizeof server, object, sizeof object, &port))
    return Fail("parsing the URL");

  int ok = 0;
  CHttpConnection* connection = QXGetHttpConnection(session, server, port);
  CHttpFile* request = connection ? QXOpenRequest(connection, QXVerbGet, object) : NULL;
  if (!request) {
    Fail("opening the request");
  } else if (!QXSendSimpleRequest(request, 1)) {
    Fail("sending the request");
  } else {
    uint32_t status = 0;
    QXContent* content = NULL;
    if (!QXQueryInfoStatusCode(request, &status)) {
      Fail("reading the status");
    } else if ((content = QXGetContent(request)) == NULL) {
      Fail("reading the page");
    } else {
      printf("status %u length %u\n%s\n", (unsigned)status, (unsigned)QXGetContentLen(content),
             QXGetContentString(content));
      ok = status == 200;
      QXCloseContent(content);
    }
  }
  QXCloseHttpFile(request);
  QXCloseHttpConnection(connection);
  return ok;
}

static int List(CInternetSession* session, const char* argument) {
  char host[256], user[128], password[128], directory[512];
  unsigned port = 0;
  if (sscanf(argument, "%255s %u %127s %127s %511s", host, &port, user, password, directory) != 5) {
    fprintf(stderr, "ls takes \"HOST PORT USER PASSWORD DIRECTORY\"\n");
    return 0;
  }
  CFtpConnection* connection = QXGetFtpConnection(session, host, user, password, (uint16_t)port);
  if (!connection) return Fail("logging in");
  int ok = 0;
  CFtpFileFind* find = NULL;
  if (!QXSetCurrentFtpDirectory(connection, directory)) {
    Fail("changing the directory");
  } else if ((find = QXGetFtpFileFind(connection)) == NULL) {
    Fail("starting the listing");
  } else if (!QXFindFtpFile(find, "*")) {
    Fail("listing");
  } else {
    /* Each call moves to the next entry and says whether another follows. */
    int more = 1;
    while (more) {
      more = QXFindNextFtpFile(find);
      char name[256];
      QXGetFtpFileName(find, name, (int)sizeof name);
      if (!QXIsFtpDots(find)) printf("%c %s\n", QXIsFtpDirectory(find) ? 'd' : '-', name);
    }
    ok = 1;
  }
  QXCloseFtpFileFind(find);
  QXCloseFtpConnection(connection);
  return ok;
}

struct Action {
  const char* name;
  int (*run)(CInternetSession* session, const char* argument);
};

static const struct Action actions[] = {
    {"get", Get},
    {"ls", List},
};

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    fprintf(stderr, "usage: %s ACTION ARGUMENT [ACTION ARGUMENT ...]\n", argv[0]);
    return 2;
  }
  CInternetSession* session = QXCreateSessionFull("flat-client", 1, 1, NULL, NULL, 0);
  if (!session) {
    Fail("opening a session");
    return 1;
  }
  int ok = 1;
  for (int i = 1; ok && i + 1 < argc; i += 2) {
    const struct Action* action = NULL;
    for (size_t a = 0; a < sizeof actions / sizeof actions[0]; ++a)
      if (strcmp(actions[a].name, argv[i]) == 0) action = &actions[a];
    if (!action) {
      fprintf(stderr, "unknown action %s\n", argv[i]);
      ok = 0;
    } else {
      ok = action->run(session, argv[i + 1]);
    }
  }
  QXCloseSession(session);
  return ok ? 0 : 1;
}
