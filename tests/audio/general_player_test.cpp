/*
 * Plays sound files through the general player and asks PulseAudio for its sink inputs to confirm
 * that sound reaches the server and stops again. The player works over two folders: a temporary
 * one for custom ringtones and the source tree's audio assets. play() looks for a custom ringtone
 * and falls back to the built-in one, while playAsset() plays a named asset. Both drive the same
 * sound player, whose state, file and volume the tests read back.
 */
#include "media/sound_player.h"
#include "repositories/general_player.h"
#include "support/log_capture.h"
#include "support/pulse_audio.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// MERROW_SOURCE_DIR must expand to a string literal, because it is joined with the path after it
// at compile time.
const QString kAssets = QStringLiteral(MERROW_SOURCE_DIR "/assets/audio");

class GeneralPlayerPulse : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PULSE_AUDIO();
        ASSERT_TRUE(ringtones.isValid());
        // The ringtone folder starts empty, so a test has to put a file there before play() can
        // find a custom ringtone.
        player = std::make_unique<GeneralPlayer>(100.0, GeneralPlayer::Folders{ringtones.path(), kAssets});
    }
    // Destroys the player while the log capture still exists. By member order alone logs would be
    // destroyed first.
    void TearDown() override { player.reset(); }

    // True once the sound reaches the playing state and the sound server has a stream for it.
    bool isPlayingToTheSink()
    {
        return waitUntil(
            [&] {
                // Both conditions must hold in the same poll: the player's own state says nothing
                // about whether the server has a stream yet.
                if (!player->soundPlayer().isPlaying())
                    return false;
                const auto inputs = PulseAudioServer::instance().pactl(
                    {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
                return inputs && !inputs->isEmpty();
            },
            5000ms);
    }
    bool sinkIsIdle()
    {
        return waitUntil(
            [&] {
                const auto inputs = PulseAudioServer::instance().pactl(
                    {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
                // A failed pactl call gives no value and counts neither as idle here nor as
                // playing above, so both helpers keep polling.
                return inputs && inputs->isEmpty();
            },
            3000ms);
    }
    bool loggedError(const QString &label) const { return logs.errors(label) > 0; }

    QTemporaryDir ringtones;
    std::unique_ptr<GeneralPlayer> player;
    LogCapture logs;
};

TEST_F(GeneralPlayerPulse, PlaysEachAssetToTheSinkAndStops)
{
    for (const char *asset : {"ringtone.mp3", "ringing.mp3", "busy.wav"}) {
        SCOPED_TRACE(asset);
        player->playAsset(QString::fromLatin1(asset));
        EXPECT_TRUE(isPlayingToTheSink());
        EXPECT_EQ(player->soundPlayer().currentFile(), QDir(kAssets).filePath(QString::fromLatin1(asset)));
        player->stop();
        // The player must report the stop at once, without a wait. The server gets up to three
        // seconds to drop the stream.
        EXPECT_FALSE(player->soundPlayer().isPlaying());
        EXPECT_TRUE(sinkIsIdle());
    }
    EXPECT_FALSE(loggedError(QStringLiteral("GeneralPlayer")));
}

TEST_F(GeneralPlayerPulse, ANewSoundReplacesThePlayingOne)
{
    player->playAsset(QStringLiteral("ringing.mp3"));
    ASSERT_TRUE(isPlayingToTheSink());
    player->playAsset(QStringLiteral("busy.wav"));
    ASSERT_TRUE(isPlayingToTheSink());
    const auto inputs = PulseAudioServer::instance().pactl(
        {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    ASSERT_TRUE(inputs);
    // The listing has one line per stream, so a single entry means the replaced sound left no
    // stream behind.
    EXPECT_EQ(inputs->split('\n').size(), 1);
    EXPECT_TRUE(player->soundPlayer().currentFile().endsWith(QStringLiteral("busy.wav")));
}

TEST_F(GeneralPlayerPulse, PlaysTheCustomRingtoneOrFallsBackToTheBuiltInOne)
{
    // No file of that name in the ringtone folder: the built-in ringtone.
    player->play(QStringLiteral("ringtone.mp3"));
    ASSERT_TRUE(isPlayingToTheSink());
    EXPECT_EQ(player->soundPlayer().currentFile(), QDir(kAssets).filePath(QStringLiteral("ringtone.mp3")));

    // The manager's own file is played instead.
    ASSERT_TRUE(QFile::copy(QDir(kAssets).filePath(QStringLiteral("busy.wav")),
                            ringtones.filePath(QStringLiteral("mine.wav"))));
    player->play(QStringLiteral("mine.wav"));
    ASSERT_TRUE(isPlayingToTheSink());
    EXPECT_EQ(player->soundPlayer().currentFile(), ringtones.filePath(QStringLiteral("mine.wav")));

    // A deleted custom file and a name that is not a base name both give the built-in ringtone.
    QFile::remove(ringtones.filePath(QStringLiteral("mine.wav")));
    for (const QString &name : {QStringLiteral("mine.wav"), QStringLiteral("../busy.wav")}) {
        player->play(name);
        ASSERT_TRUE(isPlayingToTheSink());
        EXPECT_EQ(player->soundPlayer().currentFile(), QDir(kAssets).filePath(QStringLiteral("ringtone.mp3")));
    }
    // Falling back is not silent: by now an error must have been logged under the play label,
    // although a ringtone was heard each time.
    EXPECT_TRUE(loggedError(QStringLiteral("GeneralPlayer:play")));
}

TEST_F(GeneralPlayerPulse, VolumeMapsToTheUnitRangeAndFailuresAreLogged)
{
    player->setRingtoneVolume(0);
    player->playAsset(QStringLiteral("busy.wav"));
    EXPECT_TRUE(isPlayingToTheSink()); // plays, silently
    EXPECT_EQ(player->soundPlayer().currentVolume(), 0.0);
    player->setRingtoneVolume(40);
    player->playAsset(QStringLiteral("busy.wav"));
    // 40 on the scale of 0 to 100 becomes 40 / 100 = 0.4. That has no exact binary form, hence the
    // tolerant comparison.
    EXPECT_DOUBLE_EQ(player->soundPlayer().currentVolume(), 0.4);
    // 250 lies above the scale and is held at 100, so the next sound plays at 100 / 100 = 1.0.
    player->setRingtoneVolume(250);
    EXPECT_EQ(player->volume(), 100.0);
    player->playAsset(QStringLiteral("busy.wav"));
    EXPECT_EQ(player->soundPlayer().currentVolume(), 1.0);

    player->playAsset(QStringLiteral("missing.wav"));
    EXPECT_TRUE(loggedError(QStringLiteral("GeneralPlayer:playAsset")));
    // After the failed start nothing plays, not even the busy.wav started just before it.
    EXPECT_FALSE(player->soundPlayer().isPlaying());

    // A file that is not a sound fails once it is read; the failure is logged, not passed on.
    QFile bad(ringtones.filePath(QStringLiteral("bad.mp3")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is not audio");
    // Closing writes out the buffered bytes, so the player reads the whole text and not an empty
    // file.
    bad.close();
    // Earlier errors are cleared, so the one awaited below can only come from bad.mp3.
    logs.clear();
    player->play(QStringLiteral("bad.mp3"));
    EXPECT_TRUE(waitUntil([&] { return loggedError(QStringLiteral("GeneralPlayer:play")); }, 5000ms));
}

} // namespace
