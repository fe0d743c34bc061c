#pragma once
// The dev certificate authority and the server certificate for 127.0.0.1 / localhost.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace velquor::devservice {

struct ServerCertificate {
  std::filesystem::path certificate;  // PEM, signed by <home>/ca.pem
  std::filesystem::path private_key;  // PEM, readable by the owner only
};

// Makes <home>/ca.pem and ca.key when missing, and server.pem / server.key when missing,
// expiring within a day, or not signed by the current authority. The program and the tests
// trust ca.pem; nothing here turns certificate checks off.
Result<ServerCertificate, std::string> ensure_certificates(const std::filesystem::path& home);

}  // namespace velquor::devservice
