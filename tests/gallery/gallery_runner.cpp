/*
 * Stages the request dialogs of the gallery from a scene name. A scene that sends gets its own TCP
 * server on the loopback address, a request whose base URL carries that server's port, and the
 * runner dialog opened as a detached coroutine. The whole HTTP answer is built from the scene name
 * before the first connection arrives, so the server only has to write it out. The payload scene
 * needs no server and shows the dialog from the request alone. The runner service and the file
 * dialogs are single objects shared by the scenes and live until the program exits.
 */
#include "gallery_runner.h"

#include "components/request_runner/request_payload_dialog.h"
#include "components/request_runner/request_runner_dialog.h"
#include "components/request_runner/response_body_view.h"
#include "platform/async/async.h"
#include "services/request_runner/request_runner_service.h"
#include "widgets/overlay_host.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>

namespace velmora::gallery {

namespace {

// Both calls finish without a path and wait for nothing, so no system window can open and hold up
// a scene.
class NoFileDialogs : public plugins::FileDialogs {
public:
    QCoro::Task<std::optional<QString>> openFile(QString, std::vector<plugins::FileTypeFilter>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString,
                                                 std::vector<plugins::FileTypeFilter>) override {
        co_return std::nullopt;
    }
};

// Draws in memory and encodes to PNG, so the scenes need no image file on disk. The circle is
// centred at (180, 100), the middle of the 360 by 200 image, and its radius of 70 leaves 30 pixels
// above and below.
QByteArray sampleImage() {
    QImage image(360, 200, QImage::Format_ARGB32);
    image.fill(QColor(0x2d, 0x6c, 0xdf));
    QPainter p(&image);
    p.setBrush(QColor(0xff, 0xc1, 0x07));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(180, 100), 70, 70);
    // Painting ends before the image is encoded, so the painter is done with it when save() reads
    // the pixels.
    p.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, which is why bytes is what gets returned.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Picks the type and body by scene and wraps them in a complete HTTP response. A name with no
// branch here, such as runner-failure or runner-progress, keeps the JSON set at the top.
QByteArray answerFor(const char* scene) {
    QByteArray type = "application/json; charset=utf-8";
    QByteArray body = R"({"id": 42, "name": "Анна Петрова", "email": "anna@example.com", "active": true,
"roles": ["admin", "editor"], "profile": {"city": "Казань", "age": 31, "score": 4.75}, "manager": null})";
    // The first test compares 11 characters, the length of "runner-html", so a longer name with
    // that start matches too. The preview scene needs the same HTML page.
    if (std::strncmp(scene, "runner-html", 11) == 0 || std::strcmp(scene, "runner-preview") == 0) {
        type = "text/html; charset=utf-8";
        body = "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n  <title>Статус</title>\n"
               "  <link rel=\"stylesheet\" href=\"/style.css\">\n</head>\n<body>\n  <!-- служебная страница "
               "-->\n"
               "  <h1>Сервис работает</h1>\n  <p class=\"note\">Версия 2.4 &mdash; все узлы в строю.</p>\n"
               "  <img src=\"/logo.png\" alt=\"logo\">\n  <ul><li>api: ok</li><li>db: "
               "ok</li></ul>\n</body>\n</html>\n";
    } else if (std::strcmp(scene, "runner-text") == 0) {
        type = "text/plain; charset=utf-8";
        body = "2026-12-16 11:02:07 INFO  запуск узла api-3\n2026-12-16 11:02:08 WARN  медленный ответ базы: "
               "412 мс, запрос SELECT id, name, email FROM users WHERE active = true ORDER BY name LIMIT 50 "
               "OFFSET 0\n2026-12-16 11:02:09 INFO  готов\n";
    } else if (std::strcmp(scene, "runner-json-long") == 0) {
        // Past the tree's limit: the raw text, coloured where it is on screen.
        body = "[\n";
        // The size is tested before each row is added, so the body stops at the first row that
        // reaches 409600 bytes.
        for (int i = 0; body.size() < 400 * 1024; ++i) {
            body += "  {\"id\": " + QByteArray::number(i) +
                    ", \"name\": \"Анна Петрова\", \"active\": true, \"score\": 4.75, \"manager\": null},\n";
        }
        // Every row above ends in a comma, so an empty object closes the array and keeps the JSON
        // valid.
        body += "  {}\n]\n";
    } else if (std::strcmp(scene, "runner-image") == 0) {
        type = "image/png";
        body = sampleImage();
    }
    // The length is counted in bytes of the encoded body, not in letters: a Cyrillic letter takes
    // two bytes in UTF-8. A smaller number would cut the body short for the client.
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
           "\r\nX-Request-Id: 7f3a9c\r\nCache-Control: no-store\r\n" +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Answers every connection with the scene's bytes; "runner-progress" never answers.
QTcpServer* startPeer(QObject* parent, const char* scene) {
    auto* server = new QTcpServer(parent);
    // Port 0 lets the system choose a free port, so several peers can run side by side. Callers
    // learn the number from serverPort().
    server->listen(QHostAddress::LocalHost, 0);
    // Built once and captured by value, so the handlers don't depend on the scene pointer after
    // this function returns.
    const QByteArray bytes = answerFor(scene);
    const bool silent = std::strcmp(scene, "runner-progress") == 0;
    QObject::connect(server, &QTcpServer::newConnection, server, [server, bytes, silent] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, bytes, silent] {
                // The blank line marks the end of the request's headers. A silent peer stops at
                // the first test, writes nothing and leaves the connection open, which keeps the
                // run in progress.
                if (!silent && socket->readAll().contains("\r\n\r\n")) {
                    socket->write(bytes);
                    // Closes only after the written bytes have gone out, and matches the
                    // "Connection: close" header.
                    socket->disconnectFromHost();
                }
            });
        }
    });
    return server;
}

// Each call rewrites avatar.png in the temporary directory, so the form has a real file to read.
// The path of resume.pdf is only named here and no such file is written. If the avatar can't be
// opened for writing, the request still refers to its path.
ApiRequestDefinition sampleRequest(const QString& mode) {
    const QString dir = QDir::tempPath();
    QFile avatar(dir + QStringLiteral("/avatar.png"));
    if (avatar.open(QIODevice::WriteOnly)) {
        avatar.write(sampleImage());
    }
    return ApiRequestDefinition(
        {.id = QStringLiteral("r1"),
         .name = QStringLiteral("Обновить профиль пользователя"),
         .method = mode == ApiBodyModes::FormData ? QStringLiteral("POST") : QStringLiteral("GET"),
         .path = QStringLiteral("/users/{id}"),
         .bodyMode = mode,
         .queryParams = {ApiParameterDefinition(
                             {.name = QStringLiteral("lang"), .example = QStringLiteral("ru")}),
                         ApiParameterDefinition({.name = QStringLiteral("fields")})},
         .pathParams = {ApiParameterDefinition(
             {.name = QStringLiteral("id"), .required = true, .example = QStringLiteral("42")})},
         .bodyFields = {ApiBodyFieldDefinition({.name = QStringLiteral("avatar"),
                                                .type = QStringLiteral("file"),
                                                .filePath = avatar.fileName()}),
                        ApiBodyFieldDefinition({.name = QStringLiteral("resume"),
                                                .type = QStringLiteral("file"),
                                                .filePath = dir + QStringLiteral("/resume.pdf")})},
         .payloadPresets = {ApiPayloadPreset(
             ApiPayloadPreset::Fields{QStringLiteral("1"), QStringLiteral("Тест с id=42"), {}, {}, {}})}});
}

} // namespace

// Created on the first call and kept until exit, so a detached dialog can go on using the
// reference.
const RequestRunnerService& galleryRunner() {
    static RequestRunnerService runner;
    return runner;
}

plugins::FileDialogs& galleryFileDialogs() {
    static NoFileDialogs files;
    return files;
}

QTcpServer* startGalleryPeer(QObject* parent) {
    return startPeer(parent, "runner-json");
}

// Any name starting with the seven characters "runner-" is accepted, not only the listed ones. An
// unlisted one gets the JSON answer.
bool isRunnerScene(const char* scene) {
    return std::strcmp(scene, "payload") == 0 || std::strncmp(scene, "runner-", 7) == 0;
}

void openRunnerScene(OverlayHost* host, const char* scene) {
    if (std::strcmp(scene, "payload") == 0) {
        const ApiRequestDefinition request = sampleRequest(ApiBodyModes::FormData);
        async::detach(showRequestPayloadDialog(host->page(), request,
                                               QStringLiteral("name=Анна Петрова\ncity=Казань"),
                                               RequestRunnerService::localFilesToRead(request)));
        return;
    }
    QTcpServer* peer = startPeer(host, scene);
    // Read before the failure branch closes the server, because a server that isn't listening
    // reports port 0.
    quint16 port = peer->serverPort();
    if (std::strcmp(scene, "runner-failure") == 0) {
        peer->close(); // a closed port: the connection is refused
    }
    RequestRunInput input{
        sampleRequest(ApiBodyModes::None),
        ApiDocumentationProject({.baseUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(port)}),
        QString(),
        {},
        {{QStringLiteral("lang"), QStringLiteral("ru")}}};
    async::detach(openRequestRunner(host->page(), {galleryRunner(), galleryFileDialogs()}, std::move(input)));
    if (std::strcmp(scene, "runner-preview") == 0) {
        // Gives the run 600 ms to bring the page before switching to its preview. With host as the
        // context the timer does nothing once the host is gone, and if no body view exists by then
        // the scene stays as it is.
        QTimer::singleShot(600, host, [host] {
            if (auto* view = host->findChild<ResponseBodyView*>()) {
                view->setPreviewShown(true);
            }
        });
    }
}

} // namespace velmora::gallery
