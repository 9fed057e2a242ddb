#pragma once
// A file-dialogs plug-in for tests: records what was asked and answers from a queue (an empty
// queue answers "cancelled"), on the next turn of the event loop as a real dialog would.

#include "platform/async/async.h"
#include "platform/plugins/plugins.h"

#include <deque>
#include <vector>

namespace velmora::test {

class FakeFileDialogs : public plugins::FileDialogs {
public:
    struct Request {
        bool save = false;
        QString title;
        QString suggestedName;
        std::vector<plugins::FileTypeFilter> filters;
    };

    QCoro::Task<std::optional<QString>> openFile(QString title,
                                                 std::vector<plugins::FileTypeFilter> filters) override {
        return answer({false, std::move(title), QString(), std::move(filters)});
    }
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                 std::vector<plugins::FileTypeFilter> filters) override {
        return answer({true, std::move(title), std::move(suggestedName), std::move(filters)});
    }

    std::deque<std::optional<QString>> answers;
    std::vector<Request> requests;

private:
    QCoro::Task<std::optional<QString>> answer(Request request) {
        requests.push_back(std::move(request));
        std::optional<QString> path;
        if (!answers.empty()) {
            path = answers.front();
            answers.pop_front();
        }
        co_await async::nextTurn();
        co_return path;
    }
};

} // namespace velmora::test
