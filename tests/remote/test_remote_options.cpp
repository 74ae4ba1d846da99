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
        const char* url;
        bool open;  // reachable from other machines: only with a token
    } rows[] = {
        {"8080", "http://127.0.0.1:8080/", false},
        {" 0 ", "http://127.0.0.1:0/", false},
        {"0.0.0.0:80", "http://0.0.0.0:80/", true},
        {"192.168.1.20:65535", "http://192.168.1.20:65535/", true},
        {"localhost:9000", "http://127.0.0.1:9000/", false},
        {"[::1]:8080", "http://[::1]:8080/", false},
        {"[::]:8080", "http://[::]:8080/", true},
        {":80", "http://127.0.0.1:80/", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        ListenAddress a;
        QString error;
        ASSERT_TRUE(parseListenAddress(r.text, &a, &error)) << error.toStdString();
        EXPECT_EQ(listenUrl(a.address, a.port).toStdString(), r.url);
        EXPECT_EQ(serveRefusal(a, "").contains("--serve-token"), r.open);
        EXPECT_TRUE(serveRefusal(a, "t0k3n").isEmpty());
    }
    for (const char* text : {"65536", "-1", "+80", "", "80:", "::1:80", "[::1]80", "host.example:80", "300.1.1.1:80"}) {
        ListenAddress a;
        QString error;
        EXPECT_FALSE(parseListenAddress(text, &a, &error) || error.isEmpty()) << text;
    }
}

TEST(RemoteOptions, BrokerUrls) {
    const struct {
        const char* url;
        const char* target;  // as said in messages, never with a password
    } rows[] = {
        {"mqtt://broker/kestro", "mqtt://broker:1883/kestro"},
        {"mqtt://station7@10.0.0.2:1884/site/noise/", "mqtt://station7@10.0.0.2:1884/site/noise"},
        {"mqtt://[::1]:1883//a", "mqtt://[::1]:1883/a"},
    };
    for (const auto& r : rows) {
        MqttTarget t;
        QString error;
        EXPECT_TRUE(parseMqttUrl(r.url, &t, &error)) << error.toStdString();
        EXPECT_EQ(t.text().toStdString(), r.target);
    }
    for (const char* url : {"mqtt://broker", "mqtt://broker/", "mqtts://broker/kestro", "broker/kestro",
                            "mqtt://user:secret@broker/kestro", "mqtt://broker/kestro?x=1", "mqtt://broker/a/+/b",
                            "mqtt://broker/a/#", "mqtt://broker:0/a", "mqtt://broker:99999/a"}) {
        MqttTarget t;
        QString error;
        EXPECT_FALSE(parseMqttUrl(url, &t, &error) || error.isEmpty()) << url;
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
        QString token, error;
        EXPECT_EQ(readTokenFile(path, &token, &error), r.token != nullptr) << error.toStdString();
        EXPECT_EQ(token, r.token ? r.token : "");
    }
}

}  // namespace
