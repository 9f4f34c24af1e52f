/*
 * Drives TSoundEffect through its whole cycle. Start takes a path, decoding runs until the player
 * reports playing or failed, and the caller then drains 16 kHz mono 16-bit PCM with Pull while
 * Ready holds. Every state change also reaches a hub listener, so each test can check the exact
 * sequence reported as well as the final PlayState. Further tests cover several encoded formats,
 * restarts during decoding or playback, library entries resolved through a playable-copy provider,
 * refusal of network addresses, a start from a helper thread, the decoder's cancel flag and size
 * bound, and local playback that follows the effect.
 */
#include "AudioFixtures.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "audio/FileAudioDevice.h"
#include "audio/NullAudioDevice.h"

#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "voice/AudioFileDecoder.h"
#include "voice/EffectLocalPlayback.h"
#include "voice/SoundEffect.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

// A hub, an effect player and the list of 1125 states the hub delivered.
class SoundEffectTest : public testing::Test
{
protected:
    SoundEffectTest()
    {
        // Each state value the hub hands to the listener is appended, so states records every
        // report in order, across all the starts in one test.
        listener.OnSoundEffectState = [this](TEventSource&, int state) { states.push_back(state); };
    }

    // The temporary folder, and everything written into it, is removed when the fixture is
    // destroyed.
    QString Path(const QString& name) const { return folder.filePath(name); }

    // A 16 kHz mono WAV file of the given samples.
    QString MonoWav(const QString& name, const Samples& samples)
    {
        const QString path = Path(name);
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
        // returning void; a failed write is recorded and the path is still returned.
        EXPECT_TRUE(WriteWav(path, samples, CallAudio::kSampleRate, 1));
        return path;
    }

    // 640 bytes is 20 ms at 16 kHz mono 16-bit. Only the count Pull reports is appended, so a
    // short final pull adds just its real bytes. The guard caps the loop at a million pulls in
    // case Ready never turns false.
    QByteArray PullAll(int blockBytes = 640)
    {
        QByteArray all;
        QByteArray block(blockBytes, '\0');
        for (int guard = 0; guard < 1000000 && effect.Ready(); ++guard) {
            const auto got = effect.Pull(block.data(), blockBytes);
            all.append(block.constData(), qsizetype(got));
        }
        return all;
    }

    // Returns once decoding has ended either way: the predicate accepts playing or failed. The
    // wait does not last until the sound has finished playing.
    bool WaitForEnd()
    {
        return WaitUntil([this] {
            const auto state = effect.PlayState();
            return state == TSoundEffect::StatePlaying || state == TSoundEffect::StateFailed;
        });
    }

    QTemporaryDir folder;
    // The hub must come before listener: members are built in declaration order, and listener's
    // initializer takes the hub's address.
    TEventManager hub;
    TEventSource listener{"SoundEffectTest", &hub};
    TSoundEffect effect;
    std::vector<int> states;
};

// sampleRate and channels describe the source WAV. Cases away from 16 kHz or with two channels
// therefore force the player to resample or mix down.
struct FormatCase
{
    const char* extension;
    int sampleRate;
    int channels;
};

class SoundEffectFormatTest : public SoundEffectTest, public testing::WithParamInterface<FormatCase>
{
};

} // namespace

// Every library format decodes to 16 kHz mono holding the same tone for the same time.
TEST_P(SoundEffectFormatTest, DecodesToSixteenKilohertzMono)
{
    // A 2-second 440 Hz tone at amplitude 16000 is written in the case's own rate and channel
    // count.
    const FormatCase format = GetParam();
    const QString source = Path("source.wav");
    ASSERT_TRUE(WriteWav(source, Tone(440, 2.0, format.sampleRate, 16000, format.channels), format.sampleRate,
                         format.channels));
    const QString file = Path(QString("effect.") + format.extension);
    // Encode returns an empty string on success. The wav case needs no encoder, so the source file
    // is copied under the effect's name instead.
    if (QString(format.extension) != "wav")
        ASSERT_EQ(Encode(source, file), "");
    else
        QFile::copy(source, file);

    effect.Start(file, false);
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(effect.PlayState(), TSoundEffect::StatePlaying) << effect.LastError().toStdString();
    // A successful start reports exactly two states before any pull.
    EXPECT_EQ(states, (std::vector<int>{1, 2}));
    EXPECT_TRUE(effect.Decoded());

    const QByteArray pcm = PullAll();
    // Two seconds, give or take the encoders' padding.
    EXPECT_NEAR(double(pcm.size()), 2.0 * CallAudio::kBytesPerSecond, 0.06 * CallAudio::kBytesPerSecond);
    const Samples samples = FromBytes(pcm);
    // 4000 samples, a quarter second at 16 kHz, are dropped from each end. This keeps encoder
    // padding and edge effects out of the frequency and peak measurements.
    const Samples middle(samples.begin() + 4000, samples.end() - 4000);
    // The strongest component is searched between 300 and 600 Hz and must lie within half a hertz
    // of 440.
    EXPECT_NEAR(MeasureFrequency(middle, CallAudio::kSampleRate, 300, 600), 440.0, 0.5);
    const auto peak = *std::max_element(middle.begin(), middle.end());
    // Around the written amplitude of 16000, these bounds accept a moderate change in level but
    // reject near-silence or a result near full scale.
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 20000);
    // Draining to the end moves the player to stopped, and that is also the last state the hub
    // hears.
    EXPECT_EQ(effect.PlayState(), TSoundEffect::StateStopped);
    EXPECT_EQ(states.back(), TSoundEffect::StateStopped);
}

// Every non-WAV case has a rate other than 16 kHz, and the flac case is also mono. Test names take
// the extension, for example .../mp3.
INSTANTIATE_TEST_SUITE_P(Formats, SoundEffectFormatTest,
                         testing::Values(FormatCase{"wav", 44100, 2}, FormatCase{"mp3", 44100, 2},
                                         FormatCase{"wma", 44100, 2}, FormatCase{"flac", 22050, 1},
                                         FormatCase{"ogg", 48000, 2}),
                         [](const testing::TestParamInfo<FormatCase>& info) { return info.param.extension; });

// A 16 kHz mono file comes back sample for sample; 640-byte pulls take a
// 2-second effect in exactly 100 blocks and the 100th ends it.
TEST_F(SoundEffectTest, PullsTheExactSamplesAndStopsAtTheEnd)
{
    Samples noise(32000);
    // A fixed-seed linear congruential sequence produces noise, so any dropped, repeated or
    // shifted sample breaks the byte comparison, which a steady tone might hide. The upper 16 bits
    // become each sample.
    std::uint32_t seed = 7;
    for (auto& sample : noise) {
        seed = seed * 1664525u + 1013904223u;
        sample = std::int16_t(seed >> 16);
    }
    effect.Start(MonoWav("noise.wav", noise), false);
    ASSERT_TRUE(WaitForEnd());
    // 32000 samples × 2 bytes = 64000 bytes, exactly 100 pulls of 640.
    ASSERT_EQ(effect.RemainingBytes(), 64000);

    QByteArray pulled;
    char block[640];
    for (int i = 1; i <= 100; ++i) {
        ASSERT_TRUE(effect.Ready()) << "block " << i;
        ASSERT_EQ(effect.Pull(block, sizeof block), 640) << "block " << i;
        pulled.append(block, sizeof block);
    }
    EXPECT_FALSE(effect.Ready());
    EXPECT_EQ(effect.PlayState(), TSoundEffect::StateStopped);
    // Once the effect has ended, a pull yields nothing.
    EXPECT_EQ(effect.Pull(block, sizeof block), 0);
    EXPECT_EQ(pulled, ToBytes(noise));
    EXPECT_EQ(states, (std::vector<int>{1, 2, 4}));
}

TEST_F(SoundEffectTest, LastPullReturnsOnlyWhatIsLeft)
{
    // 0.03125 s × 16000 Hz = 500 samples = 1000 bytes. The first pull returns a full 640 bytes and
    // the second gets the remaining 360.
    effect.Start(MonoWav("short.wav", Tone(300, 0.03125, CallAudio::kSampleRate, 1000)), false); // 1000 bytes
    ASSERT_TRUE(WaitForEnd());
    char block[640];
    EXPECT_EQ(effect.Pull(block, sizeof block), 640);
    EXPECT_EQ(effect.Pull(block, sizeof block), 360);
    EXPECT_FALSE(effect.Ready());
}

// Bad starts: what the hub hears and where the player ends up.
TEST_F(SoundEffectTest, BadFilesReportTheirFailure)
{
    struct Case
    {
        const char* name;
        QByteArray content;
        bool create;
        std::vector<int> expectedStates;
        int finalState;
    };
    // A missing file is turned down before any loading is reported, so the player stays StateNone.
    // Plain text fails after two reports, and the undecodable media files after three.
    const std::vector<Case> cases = {
        {"missing.wav", {}, false, {}, TSoundEffect::StateNone},
        {"notes.txt", "just text", true, {1, 4}, TSoundEffect::StateFailed},
        {"text.mp3", QByteArray(4000, 'x'), true, {1, 4, 5}, TSoundEffect::StateFailed},
        {"empty.wav", {}, true, {1, 4, 5}, TSoundEffect::StateFailed},
        {"truncated.ogg", "OggS\0\x02garbage", true, {1, 4, 5}, TSoundEffect::StateFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so no state from an earlier case carries over.
        TSoundEffect fresh;
        states.clear();
        const QString path = Path(c.name);
        if (c.create) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        fresh.Start(path, false);
        // For the missing file the state is never StateLoading, so the predicate holds from the
        // first check.
        WaitUntil([&] { return fresh.PlayState() != TSoundEffect::StateLoading; });
        EXPECT_EQ(states, c.expectedStates);
        EXPECT_EQ(fresh.PlayState(), c.finalState);
        EXPECT_FALSE(fresh.Ready());
        char block[64];
        EXPECT_EQ(fresh.Pull(block, sizeof block), 0);
        if (c.finalState == TSoundEffect::StateFailed) {
            EXPECT_FALSE(fresh.LastError().isEmpty());
        }
    }
}

// A second start while the first still decodes gives up the first: only the
// second effect's samples are ever pulled.
TEST_F(SoundEffectTest, StartWhileDecodingCancelsTheOldDecoder)
{
    const QString longFile = Path("long.flac");
    // A 60-second stereo 44.1 kHz source makes the flac decode long enough to still be running
    // when the second Start arrives.
    ASSERT_TRUE(WriteWav(Path("long.wav"), Tone(200, 60.0, 44100, 8000, 2), 44100, 2));
    ASSERT_EQ(Encode(Path("long.wav"), longFile), "");
    const Samples second = Tone(1000, 0.5, CallAudio::kSampleRate, 3000);
    const QString secondFile = MonoWav("second.wav", second);

    effect.Start(longFile, false);
    effect.Start(secondFile, false);
    ASSERT_TRUE(WaitForEnd());
    // Leave time for any stale result of the first decoder to arrive.
    QEventLoop loop;
    // A nested event loop runs for 300 ms so that any queued result from the abandoned decoder
    // gets the chance to be delivered.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    // Two loading reports but only one playing report: the first decode never reaches playing.
    EXPECT_EQ(states, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(effect.EffectPath(), secondFile);
    // The pulled bytes must match the second file exactly; any sample from the first decode would
    // break the equality.
    EXPECT_EQ(PullAll(), ToBytes(second));
}

TEST_F(SoundEffectTest, StartWhilePlayingStopsTheFirstEffect)
{
    effect.Start(MonoWav("a.wav", Tone(500, 0.5, CallAudio::kSampleRate, 3000)), false);
    ASSERT_TRUE(WaitForEnd());
    effect.Start(MonoWav("b.wav", Tone(700, 0.5, CallAudio::kSampleRate, 3000)), false);
    ASSERT_TRUE(WaitForEnd());
    // Starting again while playing first reports the old effect's end (4), then loading and
    // playing for the new one.
    EXPECT_EQ(states, (std::vector<int>{1, 2, 4, 1, 2}));
}

// A library entry plays from its playable copy; an entry without one fails
// instead of playing whatever was played before.
TEST_F(SoundEffectTest, LibraryEntriesPlayTheirPlayableCopy)
{
    const Samples first = Tone(500, 0.25, CallAudio::kSampleRate, 3000);
    const QString plain = MonoWav("plain.wav", first);
    // The plain file is played and drained first, so that a later failure can be told apart from a
    // replay of this sound.
    effect.Start(plain, false);
    ASSERT_TRUE(WaitForEnd());
    PullAll();

    const Samples librarySound = Tone(900, 0.25, CallAudio::kSampleRate, 3000);
    const QString copy = MonoWav("copy.wav", librarySound);
    const QString entry = Path("entry.qrx");
    // The entry file is left empty and exists only so its path is real. What plays is whatever the
    // provider returns.
    QFile(entry).open(QIODevice::WriteOnly);
    QString asked;
    // The provider records the path it was asked about and maps only entry to the copy. Every
    // other path gets an empty string.
    effect.SetPlayableCopyProvider([&](const QString& path) {
        asked = path;
        return path == entry ? copy : QString();
    });
    // The true flag marks the path as a library entry, so it goes through the provider instead of
    // being decoded directly.
    effect.Start(entry, true);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(asked, entry);
    EXPECT_EQ(effect.EffectPath(), copy);
    EXPECT_EQ(PullAll(), ToBytes(librarySound));

    const QString broken = Path("broken.qrx");
    QFile(broken).open(QIODevice::WriteOnly);
    states.clear();
    effect.Start(broken, true);
    // The states are checked straight after Start with no wait, so the failure for an entry
    // without a copy is reported synchronously.
    EXPECT_EQ(states, (std::vector<int>{1, 4}));
    EXPECT_EQ(effect.PlayState(), TSoundEffect::StateFailed);
    EXPECT_NE(effect.EffectPath(), copy);
}

// A file that is a playlist of network addresses must not make the decoder
// reach the network: only the file protocol is allowed.
TEST_F(SoundEffectTest, DecoderOpensNoNetworkAddress)
{
    // A local server counts every incoming connection; the playlists below point at its port.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (auto* socket = server.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
    const struct
    {
        const char* name;
        QByteArray content;
    } files[] = {
        {"list.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + address + "/a.ts\n#EXT-X-ENDLIST\n"},
        {"list.wav", "ffconcat version 1.0\nfile '" + address + "/b.wav'\n"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        QFile out(Path(file.name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.content);
        out.close();
        TSoundEffect player;
        player.Start(Path(file.name), false);
        WaitUntil([&] { return player.PlayState() != TSoundEffect::StateLoading; });
        EXPECT_EQ(player.PlayState(), TSoundEffect::StateFailed);
    }
    // A predicate that is never true simply waits 200 ms, giving any late connection time to
    // arrive before counting.
    WaitUntil([] { return false; }, 200);
    EXPECT_EQ(connections, 0);
}

// A start handed to the helper thread runs on the effect's own thread and
// reports as a direct start does; the helper frees itself.
TEST_F(SoundEffectTest, StartShareThreadStartsWithoutBlocking)
{
    const Samples sound = Tone(600, 0.25, CallAudio::kSampleRate, 3000);
    // The helper is created with new and never deleted here; finished is watched so the test can
    // wait for it to end.
    auto* starter = new TStartShareThread(MonoWav("shared.wav", sound), false, &effect);
    bool finished = false;
    QObject::connect(starter, &QThread::finished, [&] { finished = true; });
    starter->start();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(states, (std::vector<int>{1, 2}));
    EXPECT_EQ(PullAll(), ToBytes(sound));
    // Up to 10 s for the helper thread to emit finished after handing over the start.
    EXPECT_TRUE(WaitUntil([&] { return finished; }, 10000));
}

// The decoder itself: cancelling and the size bound.
TEST(AudioFileDecoderTest, HonoursCancelAndSizeBound)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("tone.wav");
    ASSERT_TRUE(WriteWav(path, Tone(440, 1.0, 16000, 3000), 16000, 1));

    const auto whole = TAudioFileDecoder::DecodeFile(path);
    ASSERT_TRUE(whole.ok) << whole.error.toStdString();
    // One second at 16 kHz mono 16-bit decodes to 32000 bytes.
    EXPECT_EQ(whole.pcm.size(), 32000);

    // The flag is already set when decoding starts, so the decode must give up and report
    // "cancelled".
    std::atomic<bool> cancel{true};
    const auto cancelled = TAudioFileDecoder::DecodeFile(path, &cancel);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.error, "cancelled");

    // A bound of 16000 is enough to make this one-second file fail, and the failure returns no
    // partial PCM.
    const auto tooLong = TAudioFileDecoder::DecodeFile(path, nullptr, 16000);
    EXPECT_FALSE(tooLong.ok);
    EXPECT_TRUE(tooLong.pcm.isEmpty());
}

// With "shareinglocalplay" on, a playing effect is heard on the local speakers
// at the pace of real time until it stops; with it off, nothing is played.
TEST_F(SoundEffectTest, LocalPlaybackFollowsTheEffect)
{
    // TempHome keeps the settings written by TGlobalConfig out of the real home.
    TempHome home;
    TGlobalConfig config;
    for (const bool localPlay : {true, false}) {
        SCOPED_TRACE(localPlay ? "local play on" : "local play off");
        config.SetShareingLocalPlay(localPlay);
        const QString speaker = Path(localPlay ? "speaker-on.pcm" : "speaker-off.pcm");
        // A new playback object for each pass, tied to the shared effect. Its device factory
        // writes to a file instead of a real speaker.
        TEffectLocalPlayback playback(effect);
        playback.SetDeviceFactory([&] { return std::make_unique<TFileAudioOutput>(speaker); });

        const Samples sound = Tone(440, 2.0, CallAudio::kSampleRate, 3000);
        effect.Start(MonoWav("local.wav", sound), false);
        ASSERT_TRUE(WaitForEnd());
        // Right after the effect reaches playing, local playback runs exactly when the setting is
        // on.
        EXPECT_EQ(playback.IsPlaying(), localPlay);
        WaitUntil([] { return false; }, 300);
        // Stopping the effect must also stop local playback at once, without waiting for the sound
        // to end.
        effect.Stop();
        EXPECT_FALSE(playback.IsPlaying());

        const qint64 played = QFileInfo(speaker).size();
        if (localPlay) {
            // About 0.3 s of the 2-second sound went out before the stop, from its start.
            EXPECT_GT(played, CallAudio::kBytesPerSecond / 10);
            EXPECT_LT(played, CallAudio::kBytesPerSecond);
            QFile file(speaker);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The speaker file must be an exact prefix of the sound, so local play starts at the
            // first sample and skips nothing.
            EXPECT_EQ(file.readAll(), ToBytes(sound).left(played));
        } else {
            // QFileInfo reports size 0 for a missing file, so both "never created" and "created
            // but empty" pass.
            EXPECT_LE(played, 0);
        }
    }
}
