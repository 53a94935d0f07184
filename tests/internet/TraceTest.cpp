// The network trace: the events of each kind of exchange, in order, with
// the session's and the exchange's identity, and no secret in any of them.

#include "InternetTestSupport.h"
#include "TraceRecorder.h"

#include <quorvex/platform/ProgressHandler.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace qx::test;

// Members are built in declaration order, so NoMachineProxy is in place before the session opens
// and outlives it. The session is direct and its agent name is the one PlainGet finds in the
// User-Agent header.
class Trace : public testing::Test {
protected:
  NoMachineProxy noProxy;
  TestHttpServer server;
  CInternetSession session{L"qx-test-agent", 1, INTERNET_OPEN_TYPE_DIRECT};

  // One whole request: send, the status, the body read, closed.
  std::string Get(CInternetSession& on, const std::string& url) {
    auto ex = Open(on, url);
    // EXPECT rather than ASSERT, so a failed send still goes on to read and close, and the test
    // sees whatever events that produced.
    EXPECT_TRUE(ex.file->SendRequest());
    std::string body = ReadAll(*ex.file);
    // Closing after the whole body is read is the sequence the tests expect to end each exchange's
    // events.
    ex.file->Close();
    return body;
  }

  // Events of one exchange share its identities, and time never goes back.
  static void ExpectOneExchange(const TraceRecorder& trace) {
    // ASSERT in a static helper returns only from the helper; the caller's checks after it still
    // run on an empty trace.
    ASSERT_FALSE(trace.events.empty());
    const auto& first = trace.events.front();
    // Zero counts as no identity, so both the session and the exchange identifiers must be set.
    EXPECT_NE(first.session, 0u);
    EXPECT_NE(first.exchange, 0u);
    // Each event is compared with the first, not with its neighbour. Times may be equal, so two
    // events stamped in the same tick pass.
    for (std::size_t i = 0; i < trace.events.size(); ++i) {
      EXPECT_EQ(trace.events[i].session, first.session);
      EXPECT_EQ(trace.events[i].exchange, first.exchange);
      if (i > 0) {
        EXPECT_GE(trace.events[i].time, trace.events[i - 1].time);
      }
    }
  }
};

// One direct GET must produce exactly five events in a fixed order. A second GET on the same
// session must then reuse the kept connection.
TEST_F(Trace, PlainGet) {
  Route r;
  r.path = "/doc";
  r.body = "<a>b</a>";
  r.headers = {{"Content-Type", "text/xml"}};
  server.AddRoute(r);
  // The recorder is created just before the request, so it holds only this exchange's events.
  TraceRecorder trace;
  EXPECT_EQ(Get(session, server.Url("/doc?x=1")), "<a>b</a>");
  // Kinds() is compared with the full list, so an extra or missing event fails here. Later tests
  // use InOrder, which only checks that the listed kinds appear in that order.
  EXPECT_EQ(trace.Kinds(), (std::vector<int>{QXTraceProxy, QXTraceConnection, QXTraceRequest,
                                             QXTraceResponse, QXTraceEnd}));
  ExpectOneExchange(trace);
  const auto& e = trace.events;
  EXPECT_EQ(e[0].text, ""); // direct
  // e[1] is the connection event; it names the loopback address and the server's own port.
  EXPECT_EQ(e[1].address, "127.0.0.1");
  EXPECT_EQ(e[1].port, static_cast<unsigned>(server.Port()));
  EXPECT_FALSE(e[1].reused);
  // rfind(prefix, 0) == 0 means the text starts with the prefix. The request line keeps the query
  // string and the HTTP/1.1 version.
  EXPECT_EQ(e[2].text.rfind("GET /doc?x=1 HTTP/1.1\r\n", 0), 0u) << e[2].text;
  EXPECT_NE(e[2].text.find("User-Agent: qx-test-agent\r\n"), std::string::npos);
  EXPECT_EQ(e[3].status, 200);
  // Only "HTTP/1." is pinned, so either minor version the server answers with passes.
  EXPECT_EQ(e[3].text.rfind("HTTP/1.", 0), 0u);
  EXPECT_NE(e[3].text.find("Content-Type: text/xml\r\n"), std::string::npos);
  // 8 is the length of "<a>b</a>", the route's body.
  EXPECT_EQ(e[4].bodyBytes, 8u);
  // Only the sign of firstByte is checked, so a zero delay on loopback passes.
  EXPECT_GE(e[4].firstByte, 0);
  EXPECT_EQ(e[4].error, 0u);
  // Every event carries the requested URL with its query, not only the request event.
  for (const auto& event : e)
    EXPECT_EQ(event.url, server.Url("/doc?x=1"));

  // The next request of the session takes the kept connection.
  trace.events.clear();
  Get(session, server.Url("/doc"));
  const auto connections = trace.Of(QXTraceConnection);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_TRUE(connections[0].reused);
  // The second exchange still gets a nonzero identity of its own.
  EXPECT_NE(trace.events.front().exchange, 0u);
}

// The 302 carries a relative Location ("/new"). The redirect event must report both ends as full
// URLs on the test server, and both hops stay one exchange.
TEST_F(Trace, RedirectFollowed) {
  Route old;
  old.path = "/old";
  old.status = 302;
  old.headers = {{"Location", "/new"}};
  Route fresh;
  fresh.path = "/new";
  fresh.body = "moved";
  server.SetRoutes({old, fresh});
  TraceRecorder trace;
  EXPECT_EQ(Get(session, server.Url("/old")), "moved");
  ExpectOneExchange(trace);
  // The second hop traces its own connection event before its request.
  EXPECT_TRUE(trace.InOrder({QXTraceRequest, QXTraceResponse, QXTraceRedirect, QXTraceConnection,
                             QXTraceRequest, QXTraceResponse, QXTraceEnd}));
  const auto redirects = trace.Of(QXTraceRedirect);
  ASSERT_EQ(redirects.size(), 1u);
  EXPECT_EQ(redirects[0].status, 302);
  EXPECT_EQ(redirects[0].from, server.Url("/old"));
  EXPECT_EQ(redirects[0].to, server.Url("/new"));
  const auto responses = trace.Of(QXTraceResponse);
  // Both responses are traced, the 302 first and the final 200 second.
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_EQ(responses[0].status, 302);
  EXPECT_EQ(responses[1].status, 200);
  // The second traced request line asks for /new itself.
  EXPECT_EQ(trace.Of(QXTraceRequest)[1].text.rfind("GET /new HTTP/1.1", 0), 0u);
}

// The first send gets 401. ErrorDlg answers the challenge with the scripted user and password and
// returns FORCE_RETRY, and the caller resends on the same file.
TEST_F(Trace, ChallengeAnsweredThroughThePrompt) {
  Route r;
  r.path = "/secret";
  r.body = "granted";
  r.auth = Route::Auth{"Basic", "alice", "wonder land"};
  server.AddRoute(r);
  // The scripted answers match the credentials the route demands, so the resend is accepted.
  ScriptedPrompts prompts;
  prompts.user = "alice";
  prompts.password = "wonder land";
  TraceRecorder trace;
  auto ex = Open(session, server.Url("/secret"));
  ASSERT_TRUE(ex.file->SendRequest());
  ASSERT_EQ(StatusOf(*ex.file), 401u);
  // FORCE_RETRY tells the caller to send the request again, which the next line does.
  ASSERT_EQ(ex.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
  ASSERT_TRUE(ex.file->SendRequest());
  ASSERT_EQ(StatusOf(*ex.file), 200u);
  EXPECT_EQ(ReadAll(*ex.file), "granted");
  ex.file->Close();
  // The resend is the same exchange, in a second attempt with its own end.
  ExpectOneExchange(trace);
  EXPECT_TRUE(trace.InOrder(
      {QXTraceRequest, QXTraceResponse, QXTraceEnd, QXTraceRequest, QXTraceResponse, QXTraceEnd}));
  const auto requests = trace.Of(QXTraceRequest);
  ASSERT_EQ(requests.size(), 2u);
  // The first attempt carries no Authorization header at all. The second keeps the scheme and
  // shows the credentials only as ***.
  EXPECT_EQ(requests[0].text.find("Authorization"), std::string::npos);
  EXPECT_NE(requests[1].text.find("Authorization: Basic ***\r\n"), std::string::npos)
      << requests[1].text;
  const auto responses = trace.Of(QXTraceResponse);
  EXPECT_EQ(responses.front().status, 401);
  // The challenge header itself stays readable in the traced 401 response.
  EXPECT_NE(responses.front().text.find("WWW-Authenticate: Basic"), std::string::npos);
  EXPECT_EQ(responses.back().status, 200);
  // Neither the password nor its Basic form.
  EXPECT_EQ(trace.AllText().find("wonder"), std::string::npos);
  EXPECT_EQ(trace.AllText().find("YWxpY2U6d29uZGVyIGxhbmQ"), std::string::npos);
}

// TrustTestCa lasts for the whole test, so the Good certificate passes. The TLS event must come
// between the connection and the request.
TEST_F(Trace, HttpsToTheTestServer) {
  TrustTestCa trust;
  // A separate TLS server is used; the fixture's plain server takes no part here.
  TestHttpServer secure(TlsCert::Good);
  Route r;
  r.body = "secret page";
  secure.AddRoute(r);
  TraceRecorder trace;
  EXPECT_EQ(Get(session, secure.Url("/")), "secret page");
  ExpectOneExchange(trace);
  EXPECT_TRUE(
      trace.InOrder({QXTraceConnection, QXTraceTls, QXTraceRequest, QXTraceResponse, QXTraceEnd}));
  const auto tls = trace.Of(QXTraceTls);
  ASSERT_EQ(tls.size(), 1u);
  // Any TLSv1.x protocol name passes; the stream prints the actual value on failure.
  EXPECT_EQ(tls[0].tlsProtocol.rfind("TLSv1.", 0), 0u) << tls[0].tlsProtocol;
  EXPECT_FALSE(tls[0].tlsCipher.empty());
  EXPECT_FALSE(tls[0].tlsSubject.empty());
  EXPECT_FALSE(tls[0].tlsIssuer.empty());
  // For this certificate the subject and issuer differ, so an event that copied one field into
  // both fails here.
  EXPECT_NE(tls[0].tlsSubject, tls[0].tlsIssuer);
  // Only the length is checked: the pattern is 23 characters, so any date and time in that layout
  // passes.
  EXPECT_EQ(tls[0].tlsValidTo.size(), std::string("YYYY-MM-DD HH:MM:SS UTC").size());
  // No prompt was involved, so acceptedByUser must stay false.
  EXPECT_FALSE(tls[0].acceptedByUser);
}

// There is no TrustTestCa, so the self-signed certificate fails. The send throws INVALID_CA,
// ErrorDlg accepts the certificate through the scripted prompts, and the resend succeeds.
TEST_F(Trace, CertificateAcceptedByTheUserIsSaid) {
  TestHttpServer secure(TlsCert::SelfSigned);
  Route r;
  r.body = "ok";
  secure.AddRoute(r);
  ScriptedPrompts prompts;
  TraceRecorder trace;
  auto ex = Open(session, secure.Url("/"));
  // ThrownCode runs the lambda and yields the code of what the send throws, which is compared with
  // the certificate error.
  EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_INVALID_CA);
  ASSERT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_INVALID_CA), ERROR_SUCCESS);
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(ReadAll(*ex.file), "ok");
  ex.file->Close();
  const auto ends = trace.Of(QXTraceEnd);
  // One end per attempt: the first carries the certificate error and the second carries none.
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].error, ERROR_INTERNET_INVALID_CA);
  EXPECT_EQ(ends[1].error, 0u);
  const auto tls = trace.Of(QXTraceTls);
  ASSERT_FALSE(tls.empty());
  // Only the last TLS event, the accepted handshake, is required to say the user accepted it.
  EXPECT_TRUE(tls.back().acceptedByUser);
}

// With an explicit proxy, the proxy event names the proxy's host and port. The single connection
// goes to the proxy's port, not the server's.
TEST_F(Trace, ThroughTheTestProxy) {
  TestProxy proxy;
  CInternetSession viaProxy(L"qx-test", 1, INTERNET_OPEN_TYPE_PROXY,
                            Widen(proxy.HostPort()).c_str(), nullptr);
  Route r;
  r.body = "through";
  server.AddRoute(r);
  TraceRecorder trace;
  EXPECT_EQ(Get(viaProxy, server.Url("/", "localhost")), "through");
  ExpectOneExchange(trace);
  EXPECT_TRUE(trace.InOrder(
      {QXTraceProxy, QXTraceConnection, QXTraceRequest, QXTraceResponse, QXTraceEnd}));
  const auto proxies = trace.Of(QXTraceProxy);
  ASSERT_EQ(proxies.size(), 1u);
  // The proxy event text must contain the proxy's host:port as given to the session.
  EXPECT_NE(proxies[0].text.find(proxy.HostPort()), std::string::npos) << proxies[0].text;
  const auto connections = trace.Of(QXTraceConnection);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].port, static_cast<unsigned>(proxy.Port()));
  // A proxy is sent the whole URL.
  EXPECT_EQ(trace.Of(QXTraceRequest)[0].text.rfind("GET " + server.Url("/", "localhost"), 0), 0u);
}

// Secrets are planted in every place a request can carry one: redirect user info, Set-Cookie,
// proxy URL user info, connection user and password, caller headers and the POST body. None may
// reach the trace, while masked forms must.
TEST_F(Trace, NoSecretInAnyEvent) {
  Route login;
  login.path = "/login";
  login.status = 302;
  login.headers = {{"Location", server.Url("/home", "localhost").insert(7, "bob:loc-pw-7@")},
                   {"Set-Cookie", "session=cookie-set-9; Path=/"}};
  Route home;
  home.path = "/home";
  home.body = "home";
  server.SetRoutes({login, home});
  TestProxy proxy;
  // The proxy URL carries credentials of its own.
  CInternetSession viaProxy(L"qx-test", 1, INTERNET_OPEN_TYPE_PROXY,
                            Widen("http://pxuser:proxy-pw-3@" + proxy.HostPort()).c_str(), nullptr);
  TraceRecorder trace;
  // The connection is given its own user and password. The encoded literal in the list below is
  // checked so the password cannot leak in an encoded header either.
  CHttpConnection* raw =
      viaProxy.GetHttpConnection(L"127.0.0.1", INTERNET_FLAG_KEEP_CONNECTION,
                                 static_cast<INTERNET_PORT>(server.Port()), L"carol", L"conn-pw-1");
  ASSERT_NE(raw, nullptr);
  ConnectionPtr connection(raw);
  FilePtr file(connection->OpenRequest(L"POST", L"/login"));
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->AddRequestHeaders(L"Authorization: Bearer token-hdr-2\r\n"
                                      L"Cookie: id=cookie-sent-4\r\n"
                                      L"Proxy-Authorization: Basic cHg6cHgtcHctNQ==\r\n"
                                      L"X-Client: clientPassword=\"xls-pw-6\"\r\n"));
  std::string body = "<XLS><RequestHeader clientName=\"c\" clientPassword=\"xls-pw-8\"/></XLS>";
  // Send and read may throw CInternetException; catching it lets the trace checks run whatever the
  // proxy answered.
  try {
    file->SendRequest(nullptr, 0, body.data(), static_cast<DWORD>(body.size()));
    ReadAll(*file);
  } catch (const CInternetException&) {
    // What the proxy makes of it does not matter here; what was traced does.
  }
  // Close stays outside the try, so the file is closed after an exception as well.
  file->Close();
  ASSERT_FALSE(trace.events.empty());
  const std::string all = trace.AllText();
  // Each planted value has its own numbered suffix, so a failure message names the place that
  // leaked.
  for (const char* secret :
       {"conn-pw-1", "token-hdr-2", "proxy-pw-3", "cookie-sent-4", "cHg6cHgtcHctNQ", "xls-pw-6",
        "loc-pw-7", "xls-pw-8", "cookie-set-9", "Y2Fyb2w6Y29ubi1wdy0x"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
  // Masking keeps the scheme or the name and replaces only the value with ***.
  EXPECT_NE(all.find("Bearer ***"), std::string::npos) << all;
  EXPECT_NE(all.find("Cookie: ***"), std::string::npos);
  EXPECT_NE(all.find("clientPassword=\"***\""), std::string::npos);
}

// Keys and tokens in caller headers and in the query, a folded cookie, and
// a proxy from the environment written without a scheme: neither the trace
// nor the progress handler sees any of them.
TEST_F(Trace, KeysTokensAndProxyPasswordsAreHidden) {
  // The cookie header is folded: CRLF then a tab starts a continuation line, and the folded part
  // must be hidden as well.
  Route data;
  data.path = "/data";
  data.body = std::string(20000, 'd');
  data.headers = {{"Set-Cookie", "id=cookie-set-1;\r\n\tfolded=cookie-fold-2"},
                  {"X-Session-Token", "session-3"}};
  server.AddRoute(data);
  // The proxy demands these credentials. The environment gives it as user:password@host:port, with
  // no scheme.
  TestProxy proxy("pxuser", "env-proxy-pw-4");
  ScopedEnv viaEnvironment("http_proxy", "pxuser:env-proxy-pw-4@" + proxy.HostPort());
  // A session opened with only an agent name relies on the preconfigured setting, which takes the
  // proxy from http_proxy.
  CInternetSession preconfigured(L"qx-test");
  std::vector<std::string> progressUrls;
  // A captureless lambda converts to a plain function pointer, which the C-style handler needs;
  // the vector reaches it through the void* context.
  const auto keepUrl = [](const QXProgress* p, void* urls) {
    static_cast<std::vector<std::string>*>(urls)->push_back(p->url);
  };
  // The handler is removed again before the test ends, so the lambda never writes through a
  // pointer to the local vector after it is gone.
  QXSetProgressHandler(keepUrl, &progressUrls);
  TraceRecorder trace;
  // The query holds five key-like parameters and x=1. The key-like values must be masked in the
  // trace and the progress URLs, while x=1 stays.
  auto ex = Open(preconfigured,
                 server.Url("/data?apikey=query-5&token=query-6&access_token=query-7&key=query-8"
                            "&api_key=query-9&x=1",
                            "localhost"));
  ASSERT_TRUE(ex.file->AddRequestHeaders(L"X-Api-Key: header-10\r\n"
                                         L"X-Auth-Token: header-11\r\n"
                                         L"X-Client-Secret: header-12\r\n"));
  EXPECT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(ReadAll(*ex.file).size(), 20000u);
  ex.file->Close();
  QXSetProgressHandler(nullptr, nullptr);

  // One request for localhost at the proxy proves the environment's proxy was used, and with its
  // credentials.
  EXPECT_EQ(proxy.RequestsFor("localhost"), 1);
  ASSERT_FALSE(progressUrls.empty());
  // The progress URLs are appended to the trace text, so one search covers both places.
  std::string all = trace.AllText();
  for (const auto& url : progressUrls)
    all += "\n" + url;
  for (const char* secret : {"cookie-set-1", "cookie-fold-2", "session-3", "env-proxy-pw-4",
                             "query-5", "query-6", "query-7", "query-8", "query-9", "header-10",
                             "header-11", "header-12", "cHh1c2VyOmVudi1wcm94eS1wdy00"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
  // What is not secret still shows.
  EXPECT_NE(progressUrls.front().find("/data?apikey=***&token=***"), std::string::npos)
      << progressUrls.front();
  // The proxy user name stays visible; only its password becomes ***.
  EXPECT_NE(all.find("pxuser:***@" + proxy.HostPort()), std::string::npos) << all;
  // Caller headers keep their names; only the values are masked.
  EXPECT_NE(all.find("X-Api-Key: ***"), std::string::npos) << all;
  EXPECT_NE(all.find("&x=1"), std::string::npos) << all;
}

// First, a recorder whose handler is then cleared receives nothing. Then two sessions each make
// one request, and the events must show two session identities and two exchange identities.
TEST_F(Trace, NothingWithoutAHandlerAndEachSessionItsOwnIdentity) {
  Route r;
  r.body = "x";
  server.AddRoute(r);
  {
    TraceRecorder trace;
    // Clearing the handler after the recorder is constructed cuts it off, which is why its events
    // stay empty.
    QXSetTraceHandler(nullptr, nullptr);
    Get(session, server.Url("/"));
    EXPECT_TRUE(trace.events.empty());
  }
  CInternetSession other(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  TraceRecorder trace;
  // Both requests use the same recorder, so the identities of the two sessions can be compared.
  Get(session, server.Url("/"));
  Get(other, server.Url("/"));
  std::set<std::uint64_t> sessions, exchanges;
  for (const auto& e : trace.events) {
    sessions.insert(e.session);
    exchanges.insert(e.exchange);
  }
  // Exactly two of each: one per session and one per Get. Equal identities across sessions, or a
  // new identity per event, both fail.
  EXPECT_EQ(sessions.size(), 2u);
  EXPECT_EQ(exchanges.size(), 2u);
}

} // namespace
