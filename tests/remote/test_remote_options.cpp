#include "remote/RemoteOptions.h"
#include "remote/RemoteStation.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

TEST(RemoteOptions, ListenAddresses) {
    const struct {
        const char* text;
        bool ok;
        const char* address = "";
        int port = 0;
        const char* url = "";
    } rows[] = {
        {"8080", true, "127.0.0.1", 8080, "http://127.0.0.1:8080/"},
        {" 0 ", true, "127.0.0.1", 0, "http://127.0.0.1:0/"},
        {"0.0.0.0:80", true, "0.0.0.0", 80, "http://0.0.0.0:80/"},
        {"192.168.1.20:65535", true, "192.168.1.20", 65535, "http://192.168.1.20:65535/"},
        {"localhost:9000", true, "127.0.0.1", 9000, "http://127.0.0.1:9000/"},
        {"[::1]:8080", true, "::1", 8080, "http://[::1]:8080/"},
        {"[::]:8080", true, "::", 8080, "http://[::]:8080/"},
        {"65536", false},
        {"-1", false},
        {"+80", false},
        {"", false},
        {"80:", false},
        {":80", true, "127.0.0.1", 80, "http://127.0.0.1:80/"},
        {"::1:80", false},
        {"[::1]80", false},
        {"host.example:80", false},
        {"300.1.1.1:80", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        ListenAddress a;
        QString error;
        EXPECT_EQ(parseListenAddress(r.text, &a, &error), r.ok) << error.toStdString();
        if (!r.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(a.address.toString().toStdString(), r.address);
        EXPECT_EQ(a.port, r.port);
        EXPECT_EQ(listenUrl(a.address, a.port).toStdString(), r.url);
    }
}

TEST(RemoteOptions, BrokerUrls) {
    const struct {
        const char* text;
        bool ok;
        const char* host = "";
        int port = 0;
        const char* user = "";
        const char* prefix = "";
    } rows[] = {
        {"mqtt://broker/kestro", true, "broker", 1883, "", "kestro"},
        {"mqtt://station7@10.0.0.2:1884/site/noise/", true, "10.0.0.2", 1884, "station7", "site/noise"},
        {"mqtt://[::1]:1883//a", true, "::1", 1883, "", "a"},
        {"mqtt://broker", false},
        {"mqtt://broker/", false},
        {"mqtts://broker/kestro", false},
        {"broker/kestro", false},
        {"mqtt://user:secret@broker/kestro", false},
        {"mqtt://broker/kestro?x=1", false},
        {"mqtt://broker/a/+/b", false},
        {"mqtt://broker/a/#", false},
        {"mqtt://broker:0/a", false},
        {"mqtt://broker:99999/a", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        MqttTarget t;
        QString error;
        EXPECT_EQ(parseMqttUrl(r.text, &t, &error), r.ok) << error.toStdString();
        if (!r.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(t.host.toStdString(), r.host);
        EXPECT_EQ(t.port, r.port);
        EXPECT_EQ(t.user.toStdString(), r.user);
        EXPECT_EQ(t.prefix.toStdString(), r.prefix);
        // Said again in messages; it never carries a password.
        MqttTarget again;
        EXPECT_TRUE(parseMqttUrl(t.text(), &again, &error)) << t.text().toStdString();
        EXPECT_EQ(again.text(), t.text());
    }
}

TEST(RemoteOptions, TokenFiles) {
    QTemporaryDir dir;
    const struct {
        const char* content;  // nullptr: no such file
        const char* token;    // nullptr: refused
    } rows[] = {{" s3cret \r\nthe rest", "s3cret"}, {"s3cret", "s3cret"}, {"\ns3cret", nullptr}, {nullptr, nullptr}};
    for (const auto& r : rows) {
        const QString path = dir.filePath(r.content ? QString::number(qHash(r.content)) : "none");
        QFile f(path);
        ASSERT_TRUE(!r.content || (f.open(QIODevice::WriteOnly) && f.write(r.content) >= 0 && f.flush()));
        QString token;
        QString error;
        EXPECT_EQ(readTokenFile(path, &token, &error), r.token != nullptr) << error.toStdString();
        EXPECT_EQ(token, r.token ? r.token : "");
    }
}

TEST(RemoteOptions, OnlyALoopbackServerMayGoWithoutAToken) {
    const struct {
        const char* address;
        const char* token;
        bool refused;
    } rows[] = {
        {"127.0.0.1:8080", "", false},    {"localhost:1", "", false},      {"[::1]:8080", "", false},
        {"0.0.0.0:8080", "", true},       {"[::]:8080", "", true},         {"192.168.1.20:80", "", true},
        {"0.0.0.0:8080", "t0k3n", false}, {"192.168.1.20:80", "x", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.address);
        ListenAddress a;
        QString error;
        ASSERT_TRUE(parseListenAddress(r.address, &a, &error));
        const QString refusal = serveRefusal(a, r.token);
        EXPECT_EQ(!refusal.isEmpty(), r.refused) << refusal.toStdString();
        if (r.refused) {
            EXPECT_TRUE(refusal.contains("--serve-token")) << refusal.toStdString();
        }
    }
}

}  // namespace
