// The notifications and sounds page: the volume with its preview, the ringtone copy, reset and
// failures, and the audio devices of the main controller.
#include "support/settings_fixture.h"

#include "repositories/general_player.h"
#include "views/settings/notifications_and_sounds_settings_view.h"
#include "views/settings/settings_widgets.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// The tests work the page through its own widgets and compare what the widgets show with the
// stored settings, the files in the ringtone folder and the state of the main controller. The page
// is opened as a row of the hub, and the helpers take the user's part: one drags the slider,
// another answers the file dialog. Both let the page settle before they return, so checks can
// follow directly. Settings or devices that the page should start with have to be in place before
// it is opened.
class NotificationsAndSoundsTest : public SettingsFixture {
protected:
    // Rows count from 0, so 1 is the second one. The hub must be open first, because the page is
    // reached through its rows.
    NotificationsAndSoundsSettingsView *openSounds()
    {
        openHub();
        return openRow<NotificationsAndSoundsSettingsView>(1);
    }
    // Drags the slider through `values` and lets it go.
    void drag(QSlider *slider, std::initializer_list<int> values)
    {
        // Qt signals the press and the release where this flag flips, which lets the page tell the
        // steps of a drag from its end.
        slider->setSliderDown(true);
        for (int value : values)
            slider->setValue(value);
        slider->setSliderDown(false);
        settlePage();
    }
    // Overwrites a file that is there already, so a test can change the content behind an
    // unchanged path. The local QFile closes on return, so the bytes are written out before the
    // page reads them. A failed open is reported but does not end the test.
    QString writeFile(const QString &folder, const QString &name, const QByteArray &content)
    {
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    // A file that cannot be opened gives a marker text instead of empty bytes, so a removed file
    // is told apart from an empty one.
    QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void pick(NotificationsAndSoundsSettingsView *view, std::optional<QString> path)
    {
        // This is the answer to the file dialog, so it must be set before the click that asks for
        // it. An empty optional stands for a cancelled dialog.
        picked = std::move(path);
        static_cast<QAbstractButton *>(view->chooseFile())->click();
        settlePage();
    }
    // The result is a running total, not the number since the previous call.
    int count(const char *message) const { return int(sequence.count(QString::fromLatin1(message))); }

    QTemporaryDir elsewhere; // where the picked files are
};

TEST_F(NotificationsAndSoundsTest, DraggingStoresEveryStepAndLettingGoPlaysOnePreviewAtTheNewVolume)
{
    auto *view = openSounds();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->volume()->value(), 100);
    EXPECT_EQ(view->volumeLabel()->text(), "100.0");
    drag(view->volume(), {96, 90, 83, 80, 70, 60, 50, 40, 30});
    // Nine values give seven events, one for each ten from 90 down to 30. The values 96 and 83 add
    // none of their own.
    EXPECT_EQ(count("NotificationsAndSoundsSettingsBloc:_changeCallVolumeLevelEvent"), 7);
    EXPECT_EQ(stored().notificationsAndSoundsSettings.ringtoneVolumeLevel, 30.0);
    EXPECT_EQ(view->volumeLabel()->text(), "30.0");
    EXPECT_EQ(view->volume()->value(), 30);

    GeneralPlayer *preview = view->bloc().previewPlayer();
    ASSERT_TRUE(preview);
    // The preview has the value at the release, not one passed on the way.
    EXPECT_EQ(preview->volume(), 30.0);
    EXPECT_FALSE(preview->sounding().isEmpty());
    advance(5s);
    EXPECT_FALSE(view->bloc().previewPlayer());
}

// The first preview starts at 0 s and would end at 5 s. Two more start at 3 s, so the last one
// ends at 8 s. The checks at 6 s and 8 s show that the end of a replaced preview does not cut off
// its successor.
TEST_F(NotificationsAndSoundsTest, OnlyOnePreviewPlaysAndEachEndsFiveSecondsAfterItsStart)
{
    auto *view = openSounds();
    drag(view->volume(), {50});
    GeneralPlayer *first = view->bloc().previewPlayer();
    ASSERT_TRUE(first);
    advance(3s);
    drag(view->volume(), {60});
    drag(view->volume(), {70});
    GeneralPlayer *last = view->bloc().previewPlayer();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->volume(), 70.0);
    // Exactly one start has no stop yet: the previews at 50 and 60 were stopped by their
    // successors, and the one at 70 still sounds.
    EXPECT_EQ(count("GeneralPlayer:stop"), count("GeneralPlayer:play") - 1);
    advance(3s); // the first one's end passes: the last one goes on
    EXPECT_EQ(view->bloc().previewPlayer(), last);
    advance(2s);
    EXPECT_FALSE(view->bloc().previewPlayer());
}

TEST_F(NotificationsAndSoundsTest, APickedFileIsCopiedReplacedAndResetWithoutTouchingTheOriginal)
{
    auto *view = openSounds();
    // The reset button is hidden while the built-in name is stored, so its state tells whether a
    // custom ringtone is in use.
    EXPECT_TRUE(view->resetRingtone()->isHidden());
    const QString bell = writeFile(elsewhere.path(), QStringLiteral("bell.wav"), "first");
    // The copy keeps the picked file's name but lies in the ringtone folder, so reading this path
    // checks the copy and not the original.
    const QString copy = QDir(ringtones.path()).filePath(QStringLiteral("bell.wav"));

    pick(view, bell);
    EXPECT_EQ(stored().notificationsAndSoundsSettings.ringtoneFileName, "bell.wav");
    EXPECT_EQ(readFile(copy), "first");
    EXPECT_EQ(view->fileName()->text(), "bell.wav");
    EXPECT_FALSE(view->resetRingtone()->isHidden());

    // The same path now holds new content. Keeping the copy that already has this name would leave
    // "first" in the ringtone folder.
    writeFile(elsewhere.path(), QStringLiteral("bell.wav"), "second");
    pick(view, bell);
    EXPECT_EQ(readFile(copy), "second");

    // Picking our own copy keeps it.
    pick(view, copy);
    // Source and target were the same file here. Clearing the target before copying would have
    // destroyed the source as well.
    EXPECT_EQ(readFile(copy), "second");
    EXPECT_EQ(stored().notificationsAndSoundsSettings.ringtoneFileName, "bell.wav");

    // A cancelled dialog changes nothing.
    pick(view, std::nullopt);
    EXPECT_EQ(stored().notificationsAndSoundsSettings.ringtoneFileName, "bell.wav");

    view->resetRingtone()->click();
    settlePage();
    EXPECT_EQ(stored().notificationsAndSoundsSettings.ringtoneFileName, "ringtone.mp3");
    EXPECT_FALSE(QFile::exists(copy));
    // Reset removes the copy from the ringtone folder, while the file the user picked stays as it
    // was.
    EXPECT_EQ(readFile(bell), "second");
    EXPECT_TRUE(view->resetRingtone()->isHidden());

    // A custom file named like the built-in one counts as the built-in name.
    pick(view, writeFile(elsewhere.path() + QStringLiteral("/other"), QStringLiteral("ringtone.mp3"), "own"));
    // The file is copied although it has the built-in name. The reset button stays hidden all the
    // same, since the name decides and not the content.
    EXPECT_EQ(readFile(QDir(ringtones.path()).filePath(QStringLiteral("ringtone.mp3"))), "own");
    EXPECT_TRUE(view->resetRingtone()->isHidden());
}

TEST_F(NotificationsAndSoundsTest, AFailedCopyShowsItsTextAndStoresNothing)
{
    auto *view = openSounds();
    // Larger than a ringtone may be, without taking the room (a sparse file).
    const QString huge = writeFile(elsewhere.path(), QStringLiteral("huge.wav"), "");
    // One byte over the limit is the smallest size that must be refused. If the file cannot be
    // grown the test stops, because the case would then pick an empty file.
    ASSERT_TRUE(QFile(huge).resize(RingtoneFiles::kMaxSize + 1));
    const struct {
        QString picked;
        const char *shown;
    } cases[] = {
        {elsewhere.filePath(QStringLiteral("gone.wav")), "Cannot read the file "},
        {huge, "The file is too large for a ringtone"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        // Clears the message of the previous case, which could otherwise be read as this one's.
        SnackBarHost::of(host.get())->dismissCurrent();
        pick(view, c.picked);
        EXPECT_EQ(stored().notificationsAndSoundsSettings.ringtoneFileName, "ringtone.mp3");
        EXPECT_TRUE(snackText().startsWith(QString::fromLatin1(c.shown))) << snackText().toStdString();
        EXPECT_TRUE(view->resetRingtone()->isHidden());
    }
    // Neither failure may leave a file behind, not even a partial copy.
    EXPECT_TRUE(QDir(ringtones.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(NotificationsAndSoundsTest, AStoredNameWithAFolderPartNeverRemovesAnythingOutsideTheFolder)
{
    // As a server's copy of the settings could hold it.
    const QString outside =
        writeFile(QDir(ringtones.path()).filePath(QStringLiteral("..")), QStringLiteral("merrow-outside.wav"), "keep");
    // Joined to the ringtone folder, this name leads to the file beside it. It is stored before
    // the page opens, so the page starts with it.
    store([](Settings &s) {
        s.notificationsAndSoundsSettings.ringtoneFileName = QStringLiteral("../merrow-outside.wav");
    });
    auto *view = openSounds();
    // The name differs from the built-in one, so the page must offer the reset. Without that, the
    // click below would not stand for something a user can do.
    ASSERT_FALSE(view->resetRingtone()->isHidden());
    view->resetRingtone()->click();
    settlePage();
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_EQ(stored().notificationsAndSoundsSettings.ringtoneFileName, "ringtone.mp3");
    // The file lies beside the ringtone folder, so clearing that folder would not remove it.
    QFile::remove(outside);
}

TEST_F(NotificationsAndSoundsTest, DevicesFollowTheSelectionAndAListChangeAloneDoesNotRebuildThePage)
{
    auto *view = openSounds();
    EXPECT_TRUE(view->inputDevices()->isEnabled());
    EXPECT_EQ(view->inputDevices()->count(), 2);
    EXPECT_EQ(view->inputDevices()->currentText(), "mic-1 label");
    EXPECT_EQ(view->outputDevices()->currentText(), "speaker-1 label");

    const int renders = view->renders();
    audio.inputs.append(FakeAudioDevices::input(QStringLiteral("mic-3")));
    audio.change();
    settlePage();
    // The controller must have taken in the third device. Without this check, a change that went
    // unnoticed would also leave the render count equal.
    ASSERT_EQ(coreBloc->state().listAudioInputDevices->size(), 3);
    EXPECT_EQ(view->renders(), renders);

    // Now the default moves to the new device and the selection follows it, which does concern the
    // page.
    audio.defaultInput = FakeAudioDevices::input(QStringLiteral("mic-3"));
    audio.change();
    settlePage();
    EXPECT_GT(view->renders(), renders);
    EXPECT_EQ(view->inputDevices()->currentText(), "mic-3 label");

    // The manager's choice goes to the main controller, which selects and stores it.
    Q_EMIT view->inputDevices()->activated(1);
    settlePage();
    // Index 1 is the second entry of mic-1, mic-2 and mic-3. Both the state and the stored
    // settings must hold it, so a choice that was merely displayed would fail.
    EXPECT_EQ(coreBloc->state().selectedAudioInput, FakeAudioDevices::input(QStringLiteral("mic-2")));
    EXPECT_EQ(stored().notificationsAndSoundsSettings.audioInput, FakeAudioDevices::input(QStringLiteral("mic-2")));
    EXPECT_EQ(view->inputDevices()->currentText(), "mic-2 label");
}

TEST_F(NotificationsAndSoundsTest, WithoutDevicesBothListsAreDisabledAndShowUnknown)
{
    // Removed before the page opens, so this covers a page built without devices, not one that
    // loses them.
    audio.removeAll();
    auto *view = openSounds();
    for (SettingsChoiceList *list : {view->inputDevices(), view->outputDevices()}) {
        EXPECT_FALSE(list->isEnabled());
        EXPECT_EQ(list->currentText(), "Unknown");
    }
}

TEST_F(NotificationsAndSoundsTest, ThePushSwitchIsStored)
{
    auto *view = openSounds();
    // The switch starts on, so one click has to store false.
    EXPECT_TRUE(view->push()->isChecked());
    view->push()->click();
    settlePage();
    EXPECT_FALSE(stored().notificationsAndSoundsSettings.isMessengerPushNotificationEnabled);
}

} // namespace
