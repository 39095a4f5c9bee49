/*
 * Checks the settings against a real file in a temporary folder, from both sides. Values go in
 * through the setters or the raw store, and come out either as parsed JSON, which shows the types
 * on disk, or through a second AppSettings on the same file. Inner scopes end the first instance,
 * and so write its values out, before the file is read again.
 */
#include "app/Quillet/shell/app_settings.hpp"

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace quillet::app {
namespace {

class AppSettingsTest : public ::testing::Test {
  protected:
    QTemporaryDir dir_;
    // Neither subfolder exists yet, so a write has to make them. The path is built from dir_,
    // which must stay declared before it.
    QString file_ = dir_.filePath("config/quillet/settings.json");

    QJsonObject written() {
        QFile file(file_);
        // EXPECT does not end the function: a file that cannot be opened gives an empty object and
        // the caller's checks fail too.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

TEST_F(AppSettingsTest, FirstStartHasTheDefaults) {
    AppSettings settings(file_);
    EXPECT_EQ(settings.librarySource(), LibrarySource::local());
    EXPECT_EQ(settings.localMusicFolder("/home/u/Music"), "/home/u/Music");
    EXPECT_FALSE(settings.allowRemote());
}

TEST_F(AppSettingsTest, ValuesKeepTheirTypesInTheFileAndAcrossInstances) {
    const auto nas = LibrarySource::remote("NAS", QUrl("http://10.0.0.5:8840"));
    {
        AppSettings settings(file_);
        settings.setLibrarySource(nas);
        settings.setLocalMusicFolder("/srv/music");
        settings.setAllowRemote(true);
        settings.store().setValue("playerVolume", 0.5);
        settings.store().sync();
    }
    const QJsonObject json = written();
    EXPECT_TRUE(json.value("allowRemote").isBool());
    EXPECT_TRUE(json.value("localMusicFolder").isString());
    EXPECT_TRUE(json.value("playerVolume").isDouble());
    // The source is kept as its JSON bytes.
    EXPECT_EQ(QByteArray::fromBase64(
                  json.value("librarySource").toObject().value("$bytes").toString().toLatin1()),
              encodeLibrarySource(nas));

    AppSettings again(file_);
    EXPECT_EQ(again.librarySource(), nas);
    EXPECT_EQ(again.localMusicFolder("/fallback"), "/srv/music");
    EXPECT_TRUE(again.allowRemote());
    EXPECT_EQ(again.store().value("playerVolume").toDouble(), 0.5);
}

TEST_F(AppSettingsTest, AnUnreadableSourceIsLocal) {
    {
        AppSettings settings(file_);
        // Stored as bytes, the value passes the getter's type check, so the local source comes
        // from the failed decoding.
        settings.store().setValue("librarySource", QByteArray(R"({"local":{},"remote":{}})"));
        settings.store().setValue("allowRemote", QStringLiteral("true"));
    }
    AppSettings settings(file_);
    EXPECT_EQ(settings.librarySource(), LibrarySource::local());
    // A text is not a Boolean.
    EXPECT_FALSE(settings.allowRemote());
}

}  // namespace
}  // namespace quillet::app
