// Cross-checks of the sync formats from the command line:
//   velmora-sync-crypto seal --key <key text> --nonce <base64url> --aad <text>  < object.json
//   velmora-sync-crypto open --key <key text> --aad <text>                      < envelope.json
//   velmora-sync-crypto canonical                                               < value.json
// Prints the result on standard output; exit 1 with a message on standard error otherwise.

#include "platform/crypto/crypto.h"
#include "services/sync/sync_base64.h"
#include "services/sync/sync_crypto.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

using namespace velmora;

namespace {

constexpr const char* kUsage = "usage: velmora-sync-crypto seal --key KEY --nonce BASE64URL --aad TEXT\n"
                               "       velmora-sync-crypto open --key KEY --aad TEXT\n"
                               "       velmora-sync-crypto canonical\n";

// Marks errors in how the program was called or fed; main prints the usage text after these and
// not after the others.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stream buffer iterators skip no whitespace, so the input arrives byte for byte, and empty
// input gives an empty string. The sync call has to come before the first read from std::cin.
std::string readStdin() {
    std::ios::sync_with_stdio(false);
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

// Starts at 2 because argv[1] is the command. Every listed name is required, and the argument
// after a name is taken as its value whatever it looks like: in "--aad --key" the text "--key"
// becomes the associated data. A repeated option keeps its last value.
std::map<std::string, std::string> options(int argc, char** argv, std::initializer_list<const char*> names) {
    std::map<std::string, std::string> out;
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        bool known = false;
        for (const char* n : names) {
            known = known || name == n;
        }
        if (!known || i + 1 >= argc) {
            throw UsageError("unknown option or missing value: " + name);
        }
        out[name] = argv[++i];
    }
    // Presence is tested, not content, so an option given as an empty string passes here.
    for (const char* n : names) {
        if (!out.count(n)) {
            throw UsageError(std::string("missing option ") + n);
        }
    }
    return out;
}

QByteArray keyFrom(const std::string& text) {
    const auto key = SyncCrypto::decodeKey(QString::fromStdString(text));
    if (!key) {
        throw UsageError("the key is not a sync key text (32 bytes in base64)");
    }
    return *key;
}

// Turns a parse error into a UsageError, so that bad input also brings up the usage text.
Json readJson(const std::string& text) {
    try {
        return parseJson(text);
    } catch (const JsonParseError& e) {
        throw UsageError(std::string("standard input is not JSON: ") + e.what());
    }
}

// Returns 0 or throws; main turns every exception it catches into exit code 1. Options are checked
// before standard input is read, so a bad key is reported without waiting for input.
int run(int argc, char** argv) {
    if (argc < 2) {
        throw UsageError("no command given");
    }
    const std::string command = argv[1];
    if (command == "canonical") {
        if (argc != 2) {
            throw UsageError("canonical takes no options");
        }
        std::cout << canonicalJson(readJson(readStdin())) << '\n';
        return 0;
    }
    if (command == "seal") {
        auto opts = options(argc, argv, {"--key", "--nonce", "--aad"});
        const QByteArray key = keyFrom(opts["--key"]);
        // Twelve bytes make exactly 16 base64 characters, so a correct nonce needs no padding.
        const auto nonce =
            syncb64::decode(QString::fromStdString(opts["--nonce"]), syncb64::Padding::Optional);
        if (!nonce || nonce->size() != crypto::kGcmNonceBytes) {
            throw UsageError("the nonce must be 12 bytes in base64");
        }
        // With the nonce given by the caller, the same input can be sealed again for comparison.
        // Under AES-GCM a nonce must not serve twice for different data with one key.
        const Json object = readJson(readStdin());
        if (!object.is_object()) {
            throw UsageError("standard input must hold a JSON object");
        }
        // The associated data is not secret but is authenticated: open needs the same text that
        // seal was given.
        const QByteArray aad = QString::fromStdString(opts["--aad"]).toUtf8();
        std::cout << SyncCrypto::encryptJsonWithNonce(object, key, aad, *nonce).toStdString() << '\n';
        return 0;
    }
    if (command == "open") {
        auto opts = options(argc, argv, {"--key", "--aad"});
        const QByteArray key = keyFrom(opts["--key"]);
        const QByteArray aad = QString::fromStdString(opts["--aad"]).toUtf8();
        const std::string envelope = readStdin();
        // Decryption finishes before anything is written, so a failure leaves standard output
        // empty.
        std::cout << canonicalJson(SyncCrypto::decryptJson(envelope, key, aad)) << '\n';
        return 0;
    }
    throw UsageError("unknown command: " + command);
}

} // namespace

// Handlers are tried in order, so the specific ones have to stand before std::exception, from
// which UsageError derives.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "velmora-sync-crypto: " << e.what() << '\n' << kUsage;
    } catch (const SyncDecryptException&) {
        std::cerr << "velmora-sync-crypto: the envelope does not open with this key and associated data "
                     "(wrong key or tampered data)\n";
    } catch (const std::exception& e) {
        std::cerr << "velmora-sync-crypto: " << e.what() << '\n';
    }
    return 1;
}
