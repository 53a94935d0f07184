/*
 * Starts openssl s_server with the test CA's good certificate and key, then polls every 20 ms, for
 * up to 15 seconds, until it accepts on its port. If it exits or time runs out, it is stopped and
 * its output goes into the thrown error.
 */
#include "OpensslServer.h"

#include "ServerProcess.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace qx::test {

OpensslServer::OpensslServer() : m_port(FreePort()) {
  const TestCertificates& certs = TestCertificates::Get();
  const std::string output = m_dir.File("s_server.out");
  m_pid = SpawnProcess({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(m_port),
                        "-cert", certs.goodCert, "-key", certs.goodKey, "-CAfile", certs.ca,
                        "-Verify", "1", "-www", "-quiet"},
                       output);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!AcceptsOnLoopback(m_port)) {
    if (ProcessExited(m_pid) || std::chrono::steady_clock::now() > deadline) {
      StopProcess(m_pid);
      throw std::runtime_error("openssl s_server did not start: " + ReadWholeFile(output));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

OpensslServer::~OpensslServer() {
  StopProcess(m_pid);
}

} // namespace qx::test
