#pragma once
// The toolkit's application object, with failures that escape event handlers routed to the
// module's handler instead of ending the process.

#include <QApplication>

#include <exception>
#include <functional>

namespace velmora::runner {

class VelmoraApplication : public QApplication {
public:
    using QApplication::QApplication;

    void setErrorHandler(std::function<void(std::exception_ptr)> handler) { m_handler = std::move(handler); }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<void(std::exception_ptr)> m_handler;
};

} // namespace velmora::runner
