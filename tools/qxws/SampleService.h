#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace qxws {

// A small map service on 127.0.0.1 for the demo, answering one request per
// connection:
//   /wms?...     a capabilities document (text/xml)
//   /secure?...  the same behind Basic authentication (user "demo", password "demo-pass")
//   /broken?...  an HTML error page (text/html), as a misconfigured gateway sends
class SampleService {
public:
  SampleService() = default;
  SampleService(const SampleService&) = delete;
  SampleService& operator=(const SampleService&) = delete;
  ~SampleService();

  // Listens on a free loopback port; false when it cannot.
  bool Start();
  void Stop();
  unsigned short Port() const { return m_port; }

private:
  void Serve();
  void Answer(int client);

  int m_listener = -1;
  unsigned short m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::thread m_thread;
};

} // namespace qxws
