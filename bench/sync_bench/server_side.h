#pragma once
// What the benchmarks' fake server processes share: answering with a body
// they hold through a content provider (never copied for an answer, and a
// body of known length is never compressed), and the life of the process:
// its port printed on one line, serving until its standard input closes.

#include "loopback/fake_library.h"
#include "loopback/fake_subsonic_server.h"
#include "loopback/generated_library.h"

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace sorvalind::bench {

inline void provideBody(httplib::Response& res, std::shared_ptr<const std::string> body,
                        const std::string& contentType) {
    res.set_content_provider(body->size(), contentType,
                             [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 sink.write(body->data() + offset, std::min(length, body->size() - offset));
                                 return true;
                             });
}

// A server of `library`, whose library pages and playlists go out as they
// are: compressing 100,000 songs' worth of pages would make the server, not
// the client, the figure. A body with a known length from a content
// provider is never compressed.
inline std::unique_ptr<loopback::FakeSubsonicServer>
generatedServer(const loopback::GeneratedLibrary& library) {
    loopback::FakeSubsonicServer::Options options;
    options.library = {0, 0, 0, 0, 0};
    auto server = std::make_unique<loopback::FakeSubsonicServer>(options);
    server->withLibrary([&](loopback::FakeLibrary& served) {
        const auto& shape = library.shape();
        for (int i = 0; i < shape.artists; ++i)
            served.artists.push_back(library.artist(i).encode());
        for (int i = 0; i < shape.albums; ++i)
            served.albums.push_back(library.album(i).encode());
        for (int i = 0; i < shape.songs; ++i)
            served.songs.push_back(library.song(i).encode());
    });
    for (const char* method : {"search3", "getPlaylists", "getPlaylist"}) {
        auto standard = server->method(method);
        server->setMethod(method, [standard](const loopback::FakeRequest& request, httplib::Response& res) {
            standard(request, res);
            auto body = std::make_shared<const std::string>(std::move(res.body));
            res.body.clear();
            provideBody(res, std::move(body), res.get_header_value("Content-Type"));
        });
    }
    return server;
}

inline int serveUntilInputCloses(const loopback::FakeSubsonicServer& server) {
    std::printf("%d\n", server.port());
    std::fflush(stdout);
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

} // namespace sorvalind::bench
