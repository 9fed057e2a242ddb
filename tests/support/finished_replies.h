#pragma once
// The answers a network access manager has finished, by path: a test that asserts a late answer
// changed nothing waits until that answer has arrived, instead of for a while.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QStringList>

#include <string>

namespace velmora::test {

class FinishedReplies : public QObject {
public:
    // Watches from now on; the manager outlives the watch.
    explicit FinishedReplies(QNetworkAccessManager& network) {
        connect(&network, &QNetworkAccessManager::finished, this,
                [this](QNetworkReply* reply) { m_paths.append(reply->url().path()); });
    }
    int count(const std::string& path) const {
        return static_cast<int>(m_paths.count(QString::fromStdString(path)));
    }

private:
    QStringList m_paths;
};

} // namespace velmora::test
