#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

// The two D-Bus interfaces of the MPRIS 2 player object, over an MprisService (their parent).
// The transport capabilities are constant: the app answers play, pause, play/pause, next,
// previous and position changes at all times, and nothing else (no quit, volume, rate, stop or
// URIs). It can raise its main window when the service was given a way to.
namespace quillet::ui {

class MprisService;

class MprisRootInterface : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ no)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
  public:
    explicit MprisRootInterface(MprisService* service);

    bool no() const { return false; }
    bool canRaise() const;
    QString identity() const { return QStringLiteral("Quillet"); }
    // The app's desktop file name, without ".desktop".
    QString desktopEntry() const;
    QStringList none() const { return {}; }

  public slots:
    void Raise();
    void Quit() {}

  private:
    MprisService& service_;
};

class MprisPlayerInterface : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one WRITE ignoreDouble)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ one WRITE ignoreDouble)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ yes)
    Q_PROPERTY(bool CanControl READ yes)
  public:
    explicit MprisPlayerInterface(MprisService* service);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    double one() const { return 1.0; }
    void ignoreDouble(double) {}
    bool yes() const { return true; }

  public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop() {}
    void Play();
    void Seek(qlonglong offsetUs);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs);
    void OpenUri(const QString&) {}

  signals:
    void Seeked(qlonglong positionUs);

  private:
    MprisService& service_;
};

}  // namespace quillet::ui
