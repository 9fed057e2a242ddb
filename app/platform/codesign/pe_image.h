#pragma once
// The parts of a Windows executable that its Authenticode signature leaves out of the image hash:
// the header checksum, the certificate-table entry of the data directories and the certificate
// table itself.

#include <QByteArrayView>
#include <QString>

#include <variant>

namespace velmora::codesign {

struct PeLayout {
    qint64 checksumOffset = 0;         // 4 bytes
    qint64 certificateEntryOffset = 0; // 8 bytes: the table's file offset and size
    qint64 certificateTableOffset = 0; // 0 when the image carries no signature
    qint64 certificateTableSize = 0;
};

// The layout from the first bytes of a file of fileSize bytes, or why it is no image we can check.
// A certificate table must lie after the headers, end where the file ends, so that no byte
// outside it escapes the hash, and be no larger than kMaxCertificateTableBytes.
std::variant<PeLayout, QString> readPeLayout(QByteArrayView head, qint64 fileSize);

// How much of a file readPeLayout needs at most.
inline constexpr qint64 kPeHeadBytes = 64 * 1024;

// The largest certificate table accepted. A real one holds a signature, its chain and a time
// stamp, tens of kilobytes; the table is read whole, so a larger one is refused before reading.
inline constexpr qint64 kMaxCertificateTableBytes = 4 * 1024 * 1024;

} // namespace velmora::codesign
