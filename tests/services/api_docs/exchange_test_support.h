#pragma once
// Small helpers shared by the exchange format tests.

#include "models/api_docs/api_docs_models.h"

#include <QFile>

#include <gtest/gtest.h>

namespace velmora::test {

inline std::string readFixtureText(const QString& relative) {
    QFile file(QStringLiteral(VELMORA_FIXTURES_DIR "/") + relative);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    return file.readAll().toStdString();
}

inline ApiDocumentationProject projectFromFixture(const QString& relative) {
    return decodeApiDocumentationProjects(std::string_view(readFixtureText(relative))).front();
}

// A project read by the tolerant reader from a short JSON text: missing members take defaults.
inline ApiDocumentationProject projectFrom(const char* json) {
    return ApiDocumentationProject::fromJson(parseJson(std::string_view(json)));
}

inline Json jsonOf(const QString& text) {
    return parseJson(text);
}

} // namespace velmora::test
