/// @file
/// The sound component: named sounds played as voices (with volume, pan and repeats, each voice
/// reachable through its handle while it plays) and one music track streamed from its file.
///
/// Voices. The component has a fixed number of them (Voices, 32 unless set). A new sound takes a
/// free voice; when every voice is busy, the oldest voice that does not repeat for ever makes way
/// (it is cut off); when every voice repeats for ever, the new sound is not played. A voice's
/// handle stays valid for good: once the voice has ended or made way, using the handle does
/// nothing and Playing answers false.
///
/// The background. What the sound does while its form's window is not the active one is the
/// Background property. By default (sbPauseMinimized) it goes on while the window is merely
/// inactive, as players expect of a game they glance away from (a chat window over the game, the
/// music on), and everything holds while the window is minimised, the game put away, and goes on
/// where it was when the window comes back. New sounds are not started while held.
///
/// No sound device is not an error: the program runs on in silence (one line on standard error
/// says so), every call stays valid and voices still end when their sound would have. A file that
/// cannot be read or decoded is named, with the reason, in one line; its item stays silent.
/// ZARVO_MUTE=1 silences any program without changing what it does.
///
/// What the program reads back (Playing, MusicPlaying, MusicPosition, DeviceOpen) is kept by a
/// recorded session and answered from it in a replay (see audio::Ask); Play's handles are
/// numbered in order of the calls, so a replay gets the same ones.
#pragma once

#include "vcl/Classes.h"
#include "vcl/Streaming.h"
#include "vcl/TypInfo.h"
#include "win/Windows.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio {
class Mixer;
}
namespace vcl {
class TCustomForm;
}
class TZarvoScreen;
class TZarvoSound;
class TWndProcControlClass;

/// What the sound does while the form's window is in the background (see the file's comment).
enum TSoundBackground {
    sbPlay,           ///< goes on, minimised or not
    sbPauseMinimized, ///< holds while the window is minimised (the default)
    sbMuteInactive,   ///< plays on unheard while the window is not the active one
    sbPauseInactive,  ///< holds while the window is not the active one
};
template <> struct vcl::EnumTraits<TSoundBackground> {
    static const std::vector<std::string>& Names();
};

/// A voice's handle, given by Play; 0 is none.
using TSoundHandle = uint32_t;

/// One named sound of a sound component, decoded into memory.
///
/// A file (WAV, Ogg Vorbis, FLAC or MP3) decoded when the component is initialised, or a file
/// image given in code.
class TSoundItem : public vcl::TCollectionItem {
    VCL_CLASS(TSoundItem)
public:
    /// An empty item; made by TSoundCollection::Add.
    explicit TSoundItem(vcl::TCollection* Collection);
    ~TSoundItem() override;

    std::string Name; ///< what Find and Play by name look for
    /// The file, relative to the program's folder (or absolute).
    ///
    /// Read when the component is initialised or, for an item added later, at its first Play.
    const std::string& Filepath() const { return FFilepath; }
    void SetFilepath(const std::string& Value); ///< Sets Filepath.
    /// Multiplies the volume of every play, 0..1.
    float Volume() const { return FVolume; }
    void SetVolume(float Value); ///< Sets Volume.

    /// Reads the file named by Filepath now; false (and one line on standard error) when it cannot.
    bool Load();
    /// Reads a file by its own path; opens the component's sound device first.
    bool LoadFromFile(const std::string& Path);
    /// Decodes a file image held in memory (the bytes are not kept), as LoadFromFile.
    bool LoadFromMemory(const void* Data, size_t Size);
    /// A decoded sound is held.
    bool Loaded() const { return FSample != 0; }

    std::string GetDisplayName() const override { return Name; } ///< The item's Name.
    TZarvoSound* Sound() const; ///< The sound component whose collection holds the item.

private:
    friend class TZarvoSound;
    bool Take(uint32_t Sample, const std::string& Path, const std::string& Error);
    void Free();

    std::string FFilepath;
    float FVolume = 1;
    uint32_t FSample = 0; ///< the mixer's, 0 when none
    bool FTried = false;  ///< Filepath was read (well or not) since it was set
};

/// The sounds of a sound component.
class TSoundCollection : public vcl::TCollection {
    VCL_CLASS(TSoundCollection)
public:
    explicit TSoundCollection(TZarvoSound* Owner); ///< An empty collection of Owner's sounds.
    /// The item at Index; an index outside the collection raises vcl::EComponentError.
    TSoundItem* Items(int Index) const {
        return static_cast<TSoundItem*>(vcl::TCollection::Items(Index));
    }
    /// A new empty item at the end.
    TSoundItem* Add() { return static_cast<TSoundItem*>(vcl::TCollection::Add()); }
    /// The first item whose name equals Name exactly, or nullptr.
    TSoundItem* Find(const std::string& Name) const;
};

/// The sound component: sound effects and music for a form.
///
/// See the file's comment for the voices, the background and what happens without a device.
class TZarvoSound : public vcl::TComponent {
    VCL_CLASS(TZarvoSound)
public:
    /// Loops: repeat until stopped.
    static constexpr int32_t LoopForever = -1;

    /// A component without sounds, not yet initialised. Make it with vcl::Create on the form.
    explicit TZarvoSound(vcl::TComponent* AOwner);
    ~TZarvoSound() override;

    TSoundCollection* Sounds = nullptr; ///< owned

    /// Opens the sound device (once per program), then reads every item not read yet and the
    /// music file.
    ///
    /// Runs by itself after a form description is read and at the first Play; may run any number
    /// of times.
    void Initialize();
    bool Initialized() const { return FInitialized; } ///< Initialize has run.
    void Loaded() override; ///< After a form description is read: runs Initialize.

    /// @name Effects
    ///@{

    /// Plays an item and returns its voice's handle.
    ///
    /// At Volume (0..1, times the item's) and Pan (-1 left .. +1 right), repeated Loops times
    /// after the first (LoopForever: until stopped). The handle is a new one for every call with
    /// an item, also when nothing is heard (no device, a silent item, every voice repeating for
    /// ever, the sound held); 0 only without an item.
    TSoundHandle Play(TSoundItem* Item, float Volume = 1, float Pan = 0, int32_t Loops = 0);
    /// The same for the item of that name (0 and nothing played when there is none).
    TSoundHandle Play(const std::string& Name, float Volume = 1, float Pan = 0, int32_t Loops = 0);
    void Stop(TSoundHandle Voice);                         ///< Stops a voice.
    void SetVoiceVolume(TSoundHandle Voice, float Volume); ///< Changes a voice's volume.
    void SetVoicePan(TSoundHandle Voice, float Pan);       ///< Changes a voice's pan.
    /// The voice still sounds (or is held).
    bool Playing(TSoundHandle Voice);
    /// Stops every voice and the music.
    void StopAll();
    ///@}

    /// @name Music: one track, streamed from its file as it plays
    ///@{

    /// Plays MusicFile from its start, rising from silence over FadeInMs.
    void PlayMusic(int32_t Loops = LoopForever, int32_t FadeInMs = 0);
    /// Opens Filepath as the track, then plays it.
    void PlayMusic(const std::string& Filepath, int32_t Loops = LoopForever, int32_t FadeInMs = 0);
    /// Falls to silence over Ms, then stops.
    void FadeOutMusic(int32_t Ms);
    void StopMusic();                                 ///< Stops the music at once.
    void PauseMusic();                                ///< Holds the music where it is.
    void ResumeMusic();                               ///< Goes on where PauseMusic held it.
    bool MusicPaused() const { return FMusicPaused; } ///< PauseMusic holds the music.
    /// Playing or paused.
    bool MusicPlaying();
    /// Seconds into the track (into the current pass when it repeats).
    double MusicPosition();
    ///@}

    /// A sound device was opened (ZARVO_MUTE=1 counts as one: a muted program takes the path it
    /// takes with sound).
    bool DeviceOpen();

    /// The pan of a screen x position on a screen `ScreenWidth` pixels wide: -1 at the left edge,
    /// 0 in the middle, +1 at the right edge, clamped beyond.
    static float PanOf(float X, float ScreenWidth);
    /// The same on the linked screen (centre without one).
    float ScreenPan(float X) const;

    /// @name Published settings
    ///@{

    /// The number of voices, 1 to 256; changing it stops the voices.
    int32_t Voices() const { return FVoiceCount; }
    void SetVoices(int32_t Value); ///< Sets Voices.
    /// Multiplies every voice and the music, 0..1.
    float MasterVolume() const { return FMasterVolume; }
    void SetMasterVolume(float Value); ///< Sets MasterVolume.
    /// Silences everything; the sound goes on unheard.
    bool Mute() const { return FMute; }
    void SetMute(bool Value);                          ///< Sets Mute.
    float MusicVolume() const { return FMusicVolume; } ///< Multiplies the music, 0..1.
    void SetMusicVolume(float Value);                  ///< Sets MusicVolume.
    /// The music track's file (relative to the program's folder), opened at Initialize.
    const std::string& MusicFile() const { return FMusicFile; }
    void SetMusicFile(const std::string& Value); ///< Sets MusicFile.
    /// What the sound does while the form's window is in the background.
    TSoundBackground Background() const { return FBackground; }
    void SetBackground(TSoundBackground Value); ///< Sets Background.
    /// Link: the screen ScreenPan measures; set when both are on the same form.
    TZarvoScreen* ZarvoScreen = nullptr;
    void SetZarvoScreen(TZarvoScreen* Value) { ZarvoScreen = Value; } ///< Sets ZarvoScreen.
    ///@}

    /// Takes a screen that joins the form, forgets one that goes.
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    /// The mixer, once initialised (tests).
    audio::Mixer* Mixer() const { return FMixer.get(); }
    /// The full path a stored Filepath names.
    static std::string ResolvePath(const std::string& Filepath);

private:
    friend class TSoundItem; ///< opens the mixer to decode into it
    struct TVoice {
        TSoundHandle Handle = 0; ///< 0: free
        uint64_t Started = 0;    ///< order of the plays
        bool Forever = false;
        float Volume = 1;     ///< the play's own
        float ItemVolume = 1; ///< the item's at the play
    };

    // The first part of Initialize: the device, the voices and the music.
    void OpenMixer();
    // The voice of a handle (its index), or -1 when it has ended, made way or never was.
    int FindVoice(TSoundHandle Voice) const;
    // The voice a new sound takes (see the rule above), or -1.
    int ChooseVoice();
    int Channel(int Voice) const { return FFirstChannel + Voice; }
    float Gain() const;
    void ApplyGain();
    void ReserveVoices();
    void OpenMusicFile();
    void WndHook(win::TMessage& Message, const win::TWndMethod& OldWndProc);
    void UpdateBackground();

    bool FInitialized = false;
    std::shared_ptr<audio::Mixer> FMixer;
    int FFirstChannel = 0;
    std::vector<TVoice> FVoices;
    TSoundHandle FLastHandle = 0;
    uint64_t FPlays = 0;

    int32_t FVoiceCount = 32;
    float FMasterVolume = 1;
    bool FMute = false;
    float FMusicVolume = 1;
    std::string FMusicFile;
    bool FMusicPaused = false;
    TSoundBackground FBackground = sbPauseMinimized;

    vcl::TCustomForm* FForm = nullptr; ///< link, not owned
    std::unique_ptr<TWndProcControlClass> FWndProcHook;
    bool FActive = true;
    bool FMinimized = false;
    bool FHeld = false; ///< paused by the background rule
    bool FMutedInactive = false;
};
