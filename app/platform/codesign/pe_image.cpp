/*
 * Walks the start of a Windows executable from the DOS header to the PE header, the optional
 * header and its data directories, and notes where the checksum and the certificate table lie.
 * readPeLayout asks Reader::has about a range before it reads from it, since every offset comes
 * from the file itself. The first step that fails ends the walk with a text for the user.
 */
#include "platform/codesign/pe_image.h"

#include <QtEndian>

namespace velmora::codesign {

namespace {

constexpr quint16 kPe32 = 0x10b;
constexpr quint16 kPe32Plus = 0x20b;
constexpr int kCertificateDirectory = 4;

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}
    // Comparing size with what is left after offset avoids the sum offset + size, which could
    // overflow. Of 100 bytes, has(96, 4) holds and has(97, 4) does not. u16 and u32 check nothing
    // themselves.
    bool has(qint64 offset, qint64 size) const {
        return offset >= 0 && size >= 0 && offset <= m_bytes.size() && size <= m_bytes.size() - offset;
    }
    quint16 u16(qint64 offset) const { return qFromLittleEndian<quint16>(m_bytes.data() + offset); }
    quint32 u32(qint64 offset) const { return qFromLittleEndian<quint32>(m_bytes.data() + offset); }

private:
    QByteArrayView m_bytes;
};

} // namespace

std::variant<PeLayout, QString> readPeLayout(QByteArrayView head, qint64 fileSize) {
    const QString notAnImage = QStringLiteral("файл не является программой Windows");
    const Reader r(head);
    if (!r.has(0, 64) || head.at(0) != 'M' || head.at(1) != 'Z') {
        return notAnImage;
    }
    // Kept in 64 bits, so a 32-bit offset from the file stays positive and the sums below cannot
    // wrap.
    const qint64 pe = r.u32(0x3c);
    if (!r.has(pe, 24) || head.sliced(pe, 4) != QByteArrayView("PE\0\0", 4)) {
        return notAnImage;
    }
    const qint64 optional = pe + 24;
    const qint64 optionalSize = r.u16(pe + 20);
    if (!r.has(optional, optionalSize) || optionalSize < 2) {
        return notAnImage;
    }
    const quint16 magic = r.u16(optional);
    if (magic != kPe32 && magic != kPe32Plus) {
        return notAnImage;
    }
    // The checksum sits at the same place in both forms; the directories follow the count.
    const qint64 countOffset = optional + (magic == kPe32 ? 92 : 108);
    const qint64 directories = countOffset + 4;
    if (!r.has(optional, 64 + 4) || !r.has(countOffset, 4) || countOffset + 4 > optional + optionalSize) {
        return notAnImage;
    }
    PeLayout layout;
    layout.checksumOffset = optional + 64;
    const qint64 count = r.u32(countOffset);
    // Directory entries take 8 bytes, so entry 4 starts 32 bytes in: at optional + 128 for PE32
    // and optional + 144 for PE32+. The optional header must then be at least 136 or 152 bytes
    // long.
    layout.certificateEntryOffset = directories + 8 * kCertificateDirectory;
    if (count <= kCertificateDirectory || layout.certificateEntryOffset + 8 > optional + optionalSize) {
        return QStringLiteral("установщик не подписан");
    }
    const qint64 headersEnd = optional + optionalSize;
    layout.certificateTableOffset = r.u32(layout.certificateEntryOffset);
    layout.certificateTableSize = r.u32(layout.certificateEntryOffset + 4);
    if (layout.certificateTableSize == 0) {
        return QStringLiteral("установщик не подписан");
    }
    if (layout.certificateTableSize > kMaxCertificateTableBytes) {
        return QStringLiteral("таблица подписей установщика больше %1 МБ")
            .arg(kMaxCertificateTableBytes / (1024 * 1024));
    }
    // A table of 200 bytes at offset 1000 needs a file of exactly 1200 bytes.
    if (layout.certificateTableOffset < headersEnd ||
        layout.certificateTableOffset + layout.certificateTableSize != fileSize) {
        return QStringLiteral("таблица подписей установщика лежит не в конце файла");
    }
    return layout;
}

} // namespace velmora::codesign
