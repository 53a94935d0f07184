/* A host binary built against the progress header of release 0.1, whose
   handler returned nothing. The declarations below are that header's, written
   out here so that this program calls the library exactly as such a binary
   does, whatever the current header says. The handler's last call leaves a
   nonzero value in the return register, as an ordinary C handler may; the
   library must take the handler for what it was declared as and never read
   that value as an answer.

     legacy_progress_host URL FILE

   Downloads URL into FILE through the flat interface and prints
   "reports N last BYTES" on success (exit 0); a failure prints the library's
   report on standard error (exit 1). */

#include <quorvex/Export.h>
#include <quorvex/flat/QXFlat.h>

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QXProgress {
  int direction;
  uint64_t bytesDone;
  int64_t bytesTotal;
  const char* url;
} QXProgress;

typedef void (*QXProgressHandlerFunction)(const QXProgress* progress, void* userData);

QX_EXPORT void QXSetProgressHandler(QXProgressHandlerFunction handler, void* userData);

#ifdef __cplusplus
}
#endif

struct Seen {
  unsigned long reports;
  uint64_t lastBytes;
};

/* Kept out of line, its value read through a volatile and left out of
   interprocedural optimisation (which may drop a return value nobody uses),
   so that the call really happens and leaves 7 in the return register. */
#if defined(__clang__)
#define QX_OUT_OF_LINE __attribute__((noinline))
#else
#define QX_OUT_OF_LINE __attribute__((noinline, noipa))
#endif

QX_OUT_OF_LINE int ReturnSeven(void);

QX_OUT_OF_LINE int ReturnSeven(void) {
  volatile int seven = 7;
  return seven;
}

static void OnProgress(const QXProgress* progress, void* userData) {
  struct Seen* seen = (struct Seen*)userData;
  ++seen->reports;
  seen->lastBytes = progress->bytesDone;
  (void)ReturnSeven();
}

static int Fail(const char* what) {
  fprintf(stderr, "%s failed (code %u): %s\n", what, (unsigned)QXGetErrorCode(),
          QXGetErrorMessage());
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s URL FILE\n", argv[0]);
    return 2;
  }
  uint32_t service = 0;
  char server[256];
  char object[1024];
  uint16_t port = 0;
  if (!QXParseURL(argv[1], &service, server, sizeof server, object, sizeof object, &port))
    return Fail("parsing the URL");

  struct Seen seen = {0, 0};
  QXSetProgressHandler(OnProgress, &seen);

  int status = 1;
  CInternetSession* session = QXCreateSessionFull("legacy-progress-host", 1, 1, NULL, NULL, 0);
  CHttpConnection* connection = session ? QXGetHttpConnection(session, server, port) : NULL;
  CHttpFile* request = connection ? QXOpenRequest(connection, QXVerbGet, object) : NULL;
  if (!request) {
    Fail("opening the request");
  } else if (!QXSendSimpleRequest(request, 0)) {
    Fail("sending the request");
  } else if (!QXGetContentToFile(request, argv[2])) {
    Fail("downloading");
  } else {
    printf("reports %lu last %llu\n", seen.reports, (unsigned long long)seen.lastBytes);
    status = 0;
  }
  QXSetProgressHandler(NULL, NULL);
  QXCloseHttpFile(request);
  QXCloseHttpConnection(connection);
  QXCloseSession(session);
  return status;
}
