/*
 * Keeps or blanks each argument by a trial decode whose text is discarded, since only the
 * decoder's error flag matters.
 */
#include "command_line.h"

#include <QStringDecoder>

namespace velmora::runner {

bool isValidUtf8(const std::string& bytes) {
    // Stateless makes a sequence cut off at the end an error instead of input awaiting more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        out.push_back(isValidUtf8(arg) ? arg : std::string());
    }
    return out;
}

} // namespace velmora::runner
