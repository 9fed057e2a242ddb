/*
 * Passes a hand-built argv to the conversion and checks that the program name is dropped and that
 * an argument that is not valid UTF-8 becomes an empty string.
 */
#include "command_line.h"

#include <gtest/gtest.h>

using velmora::runner::commandLineArguments;

TEST(CommandLine, ArgumentsAfterTheProgramNameAsUtf8) {
    std::string program = "Velmora";
    std::string cyrillic = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"; // Привет
    std::string invalid = "ok\xff\xfe";
    std::string overlong = "\xc0\xaf";
    std::string surrogate = "\xed\xa0\x80";
    std::string blank = "with blank";
    std::string empty;
    char* argv[] = {program.data(),   cyrillic.data(), invalid.data(), overlong.data(),
                    surrogate.data(), blank.data(),    empty.data()};
    const auto args = commandLineArguments(7, argv);
    // Broken arguments keep their places, so later ones do not shift. The valid "ok" before the
    // bad bytes is dropped with them.
    const std::vector<std::string> expected{cyrillic, "", "", "", blank, ""};
    EXPECT_EQ(args, expected);
    EXPECT_TRUE(commandLineArguments(1, argv).empty());
}
