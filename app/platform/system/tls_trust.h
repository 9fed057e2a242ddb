#pragma once

#include <QString>

namespace velmora {

// Adds the PEM root certificate to the roots every later TLS connection of the process trusts,
// beside the system's own. Throws std::runtime_error when the file cannot be read or holds no
// certificate.
void addTrustedRootCertificate(const QString& pemPath);

} // namespace velmora
