/*
 * Implements a sound component over a shared mixer: items hold decoded samples, voices map onto a
 * reserved run of mixer channels, and one music track is streamed beside them. OpenMixer runs once
 * and applies settings that until then were only stored; Initialize, called on loading and again
 * by every play, also reads items not yet tried. Play hands out a handle, picks a voice and starts
 * its channel, and later calls find the voice again by that handle. Window messages drive a hold
 * and a mute that combine with the user's own pause and mute instead of overwriting them.
 */
#include "sound/ZarvoSound.h"

#include "audio/Audio.h"
#include "display/ZarvoScreen.h"
#include "display/ZarvoScreenComponent.h"
#include "input/ZarvoClass.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace vcl;

namespace {

// NaN needs its own test because std::clamp lets it through: every comparison with NaN is false.
// Here it becomes silence, while 1.5 becomes 1.
float Unit(float Value) {
    return std::isnan(Value) ? 0.0f : std::clamp(Value, 0.0f, 1.0f);
}

// The same guard for pan, where NaN ends in the centre.
float Side(float Value) {
    return std::isnan(Value) ? 0.0f : std::clamp(Value, -1.0f, 1.0f);
}

// One line naming what, the file and the reason.
void SayCannotLoad(const std::string& What, const std::string& Path, const std::string& Reason) {
    std::fprintf(stderr, "zarvo: %s cannot be loaded from %s: %s\n", What.c_str(), Path.c_str(),
                 Reason.c_str());
    std::fflush(stderr);
}

} // namespace

const std::vector<std::string>& vcl::EnumTraits<TSoundBackground>::Names() {
    // Listed in the order of the enumerators, so a name's position equals its enum value; keep the
    // two in step.
    static const std::vector<std::string> names = {"sbPlay", "sbPauseMinimized", "sbMuteInactive",
                                                   "sbPauseInactive"};
    return names;
}

// ---- TSoundItem ----------------------------------------------------------------------------

const TClassInfo& TSoundItem::StaticClass() {
    static const TClassInfo info =
        ClassBuilder<TSoundItem, TCollectionItem>("TSoundItem")
            .Prop("Name", &TSoundItem::Name)
            .Prop("Filepath", &TSoundItem::Filepath, &TSoundItem::SetFilepath)
            .Prop("Volume", &TSoundItem::Volume, &TSoundItem::SetVolume)
            .Default(1.0)
            .Build();
    return info;
}

TSoundItem::TSoundItem(TCollection* Collection) : TCollectionItem(Collection) {}

TSoundItem::~TSoundItem() {
    Free();
}

TZarvoSound* TSoundItem::Sound() const {
    // Null for an item without a collection, or in one whose owner is not a TZarvoSound; callers
    // test for it.
    return Collection() ? dynamic_cast<TZarvoSound*>(Collection()->Owner()) : nullptr;
}

void TSoundItem::SetFilepath(const std::string& Value) {
    // Clearing FTried only lets the new path be read later. An item that already holds a sound
    // keeps it until Load is called, since Initialize and Play read only items that hold none.
    FFilepath = Value;
    FTried = false;
}

void TSoundItem::SetVolume(float Value) {
    // Voices already sounding keep the value copied into them when they started; only later plays
    // use the new one.
    FVolume = Unit(Value);
}

void TSoundItem::Free() {
    TZarvoSound* sound = Sound();
    // The sample id belongs to the mixer, so it can be returned only while the owning component
    // still holds one. The id is zeroed either way, which makes a second call harmless.
    if (FSample && sound && sound->Mixer()) sound->Mixer()->FreeSample(FSample);
    FSample = 0;
}

bool TSoundItem::Take(uint32_t Sample, const std::string& Path, const std::string& Error) {
    // The previous sample goes even when the new one is 0, so a failed load leaves the item silent
    // rather than playing its old sound.
    Free();
    FSample = Sample;
    // An empty reason: the mixer is not running, which was said once already.
    if (!Sample && !Error.empty()) SayCannotLoad("the sound \"" + Name + "\"", Path, Error);
    return Sample != 0;
}

bool TSoundItem::Load() {
    // Set before the outcome is known: Initialize runs at every play, and without this mark a bad
    // file would be read and reported each time.
    FTried = true;
    // Blanks and control characters around the stored path are dropped for good.
    FFilepath = Trim(FFilepath);
    // With no path there is nothing to read, and a sound loaded from memory stays and counts as
    // success.
    if (FFilepath.empty()) return Loaded();
    return LoadFromFile(TZarvoSound::ResolvePath(FFilepath));
}

bool TSoundItem::LoadFromFile(const std::string& Path) {
    TZarvoSound* sound = Sound();
    // Leaving here, or below without a mixer, happens before Take, so a sample already held is
    // kept.
    if (!sound) return false;
    FTried = true;
    sound->OpenMixer();
    if (!sound->FMixer) return false;
    // Path is used as given; only Load resolves a stored path against the program's folder.
    if (!FileExists(Path)) return Take(0, Path, "no such file");
    std::string error;
    const audio::SampleId sample = sound->Mixer()->LoadSample(Path, error);
    return Take(sample, Path, error);
}

bool TSoundItem::LoadFromMemory(const void* Data, size_t Size) {
    TZarvoSound* sound = Sound();
    if (!sound) return false;
    // What the item holds from now on: its file is not read over it.
    FTried = true;
    sound->OpenMixer();
    if (!sound->FMixer) return false;
    std::string error;
    // A null pointer or a zero size never reaches the decoder; it goes to Take as sample 0 with
    // the reason "no data".
    const audio::SampleId sample = Data && Size ? sound->Mixer()->LoadSample(Data, Size, error) : 0;
    return Take(sample, "memory", Data && Size ? error : "no data");
}

// ---- TSoundCollection ----------------------------------------------------------------------

const TClassInfo& TSoundCollection::StaticClass() {
    static const TClassInfo info =
        ClassBuilder<TSoundCollection, TCollection>("TSoundCollection").Build();
    return info;
}

// The factory makes every item a TSoundItem, which the static casts in Items and Add depend on.
TSoundCollection::TSoundCollection(TZarvoSound* Owner)
    : TCollection(Owner, TSoundItem::StaticClass(),
                  [](TCollection* c) { return new TSoundItem(c); }) {}

TSoundItem* TSoundCollection::Find(const std::string& Name) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name == Name) return Items(i);
    return nullptr;
}

// ---- TZarvoSound ---------------------------------------------------------------------------

const TClassInfo& TZarvoSound::StaticClass() {
    // The defaults given here repeat the initial values of the fields in the class, so a change to
    // one needs the same change to the other.
    static const TClassInfo info =
        ClassBuilder<TZarvoSound, TComponent>("TZarvoSound")
            .Object("Sounds", &TZarvoSound::Sounds)
            .Prop("Voices", &TZarvoSound::Voices, &TZarvoSound::SetVoices)
            .Default(32)
            .Prop("MasterVolume", &TZarvoSound::MasterVolume, &TZarvoSound::SetMasterVolume)
            .Default(1.0)
            .Prop("Mute", &TZarvoSound::Mute, &TZarvoSound::SetMute)
            .Default(false)
            .Prop("MusicVolume", &TZarvoSound::MusicVolume, &TZarvoSound::SetMusicVolume)
            .Default(1.0)
            .Prop("MusicFile", &TZarvoSound::MusicFile, &TZarvoSound::SetMusicFile)
            .Default("")
            .Prop("Background", &TZarvoSound::Background, &TZarvoSound::SetBackground)
            .Default(sbPauseMinimized)
            .Prop("ZarvoScreen", &TZarvoSound::ZarvoScreen, &TZarvoSound::SetZarvoScreen)
            .Build();
    return info;
}
VCL_REGISTER_CLASS(TZarvoSound)

TZarvoSound::TZarvoSound(TComponent* AOwner) : TComponent(AOwner) {
    // The collection gets this component as owner, which is how an item finds its way back to the
    // mixer through Sound.
    Sounds = new TSoundCollection(this);
    // A screen made before this component is not announced to it.
    for (int i = 0; AOwner && i < AOwner->ComponentCount() && !ZarvoScreen; ++i)
        ZarvoScreen = dynamic_cast<TZarvoScreen*>(AOwner->Components(i));
    // Climbs the owner chain starting at AOwner itself, so the nearest form is the one whose
    // window is watched.
    for (TComponent* c = AOwner; c && !FForm; c = c->Owner()) FForm = dynamic_cast<TCustomForm*>(c);
    // Without a form there is no window whose state would matter.
    if (FForm)
        FWndProcHook = std::make_unique<TWndProcControlClass>(
            FForm, [this](win::TMessage& Message, const win::TWndMethod& OldWndProc) {
                WndHook(Message, OldWndProc);
            });
}

TZarvoSound::~TZarvoSound() {
    // The hook's handler captures this, so it goes first, before any state it would touch is torn
    // down.
    FWndProcHook.reset();
    // The items give their sounds back to the mixer, which closes when no one holds it.
    delete Sounds;
    Sounds = nullptr;
    if (FMixer) {
        // The mixer is shared, so the track is closed only when this component names one.
        if (!FMusicFile.empty()) FMixer->CloseMusic();
        FMixer->ReleaseChannels(FFirstChannel, static_cast<int>(FVoices.size()));
    }
}

std::string TZarvoSound::ResolvePath(const std::string& Filepath) {
    // Empty and absolute paths come back unchanged, without separator conversion or normalising.
    if (Filepath.empty() || Filepath.front() == '/') return Filepath;
    std::string rel = Filepath;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    const std::string folder = ExtractFilePath(Application->ExeName());
    // For a program in /opt/app/, "fx/../music/a.ogg" becomes /opt/app/music/a.ogg. The folder is
    // joined without adding a separator, so it has to end in one.
    return std::filesystem::path(folder + rel).lexically_normal().string();
}

void TZarvoSound::Loaded() {
    TComponent::Loaded();
    Initialize();
}

void TZarvoSound::OpenMixer() {
    // While designing, FMixer stays null and FInitialized false, so no device is opened in a form
    // designer.
    if (Designing() || FInitialized) return;
    // Set before the work and whatever Open returns, so the device, voices and track are set up
    // once only.
    FInitialized = true;
    FMixer = audio::SharedMixer();
    FMixer->Open();
    ReserveVoices();
    OpenMusicFile();
    // Comes last so that volumes and mute set before the mixer existed reach the track just
    // opened.
    ApplyGain();
}

void TZarvoSound::Initialize() {
    OpenMixer();
    if (!FMixer) return;
    // Items added since the last run are picked up here; tried or already loaded ones are skipped,
    // which keeps repeated calls cheap.
    for (int i = 0; i < Sounds->Count(); ++i)
        if (!Sounds->Items(i)->FTried && !Sounds->Items(i)->Loaded()) Sounds->Items(i)->Load();
}

void TZarvoSound::ReserveVoices() {
    // Before the mixer opens only FVoiceCount is kept, and OpenMixer reserves that many later.
    if (!FMixer) return;
    // The old range is released using the old vector size, so this has to precede assign.
    // Resetting the voices also makes all earlier handles unknown to FindVoice.
    FMixer->ReleaseChannels(FFirstChannel, static_cast<int>(FVoices.size()));
    FVoices.assign(static_cast<size_t>(FVoiceCount), TVoice{});
    FFirstChannel = FMixer->ReserveChannels(FVoiceCount);
}

// ---- Voices --------------------------------------------------------------------------------

int TZarvoSound::FindVoice(TSoundHandle Voice) const {
    // Free voices carry handle 0, so searching for 0 would wrongly match one of them.
    if (Voice == 0) return -1;
    for (size_t v = 0; v < FVoices.size(); ++v)
        if (FVoices[v].Handle == Voice) return static_cast<int>(v);
    return -1;
}

int TZarvoSound::ChooseVoice() {
    // A voice whose sound has ended keeps its handle until reused, so the mixer is asked as well
    // as the handle.
    for (size_t v = 0; v < FVoices.size(); ++v)
        if (FVoices[v].Handle == 0 || !FMixer->Playing(Channel(static_cast<int>(v))))
            return static_cast<int>(v);
    // Reached only when all voices are busy. With start orders 5 (repeating for ever), 7 and 6,
    // the result is index 2: 5 is exempt and 6 is older than 7.
    int oldest = -1;
    for (size_t v = 0; v < FVoices.size(); ++v)
        if (!FVoices[v].Forever &&
            (oldest < 0 || FVoices[v].Started < FVoices[size_t(oldest)].Started))
            oldest = static_cast<int>(v);
    return oldest;
}

TSoundHandle TZarvoSound::Play(TSoundItem* Item, float Volume, float Pan, int32_t Loops) {
    if (!Item) return 0;
    // Numbered by the calls alone, whatever the device does: a replay gets the same handles.
    if (++FLastHandle == 0) ++FLastHandle;
    const TSoundHandle handle = FLastHandle;
    Initialize();
    // An item of another component, a held sound or a missing mixer still uses up a handle, but
    // starts nothing to catch up on later.
    if (Item->Sound() != this || FHeld || !FMixer) return handle;
    if (!Item->Loaded() && !Item->FTried) Item->Load();
    if (!Item->Loaded()) return handle;
    const int v = ChooseVoice();
    if (v < 0) return handle;
    TVoice& voice = FVoices[size_t(v)];
    // Overwriting the record is what retires the previous handle. Both volumes are stored apart
    // from the gain so that ApplyGain can recompute the product at any time.
    voice = {handle, ++FPlays, Loops < 0, Unit(Volume), Item->Volume()};
    // For a play at 0.5 of an item at 0.8 under a master volume of 0.5, the channel gets 0.2. Any
    // negative Loops is passed on as -1.
    if (!FMixer->Play(Channel(v), Item->FSample, voice.Volume * voice.ItemVolume * Gain(),
                      Side(Pan), std::max(Loops, -1)))
        voice.Handle = 0;
    return handle;
}

TSoundHandle TZarvoSound::Play(const std::string& Name, float Volume, float Pan, int32_t Loops) {
    return Play(Sounds->Find(Name), Volume, Pan, Loops);
}

void TZarvoSound::Stop(TSoundHandle Voice) {
    const int v = FindVoice(Voice);
    if (v < 0) return;
    // FMixer needs no test here: FVoices is empty until the mixer exists, so a found voice implies
    // one. SetVoiceVolume, SetVoicePan and Playing rely on the same rule.
    FMixer->Stop(Channel(v));
    FVoices[size_t(v)].Handle = 0;
}

void TZarvoSound::SetVoiceVolume(TSoundHandle Voice, float Volume) {
    const int v = FindVoice(Voice);
    if (v < 0) return;
    TVoice& voice = FVoices[size_t(v)];
    voice.Volume = Unit(Volume);
    FMixer->SetVolume(Channel(v), voice.Volume * voice.ItemVolume * Gain());
}

void TZarvoSound::SetVoicePan(TSoundHandle Voice, float Pan) {
    const int v = FindVoice(Voice);
    if (v >= 0) FMixer->SetPan(Channel(v), Side(Pan));
}

bool TZarvoSound::Playing(TSoundHandle Voice) {
    if (Voice == 0) return false;
    // The lookup sits inside the question so that a replay can answer it without consulting the
    // mixer.
    return audio::Ask(audio::Question::VoicePlaying, [&]() -> int64_t {
               const int v = FindVoice(Voice);
               return v >= 0 && FMixer->Playing(Channel(v));
           }) != 0;
}

void TZarvoSound::StopAll() {
    // Stop only clears a handle and never resizes FVoices, so the loop can call it while walking
    // the vector.
    for (size_t v = 0; v < FVoices.size(); ++v)
        if (FVoices[v].Handle != 0) Stop(FVoices[v].Handle);
    StopMusic();
}

void TZarvoSound::SetVoices(int32_t Value) {
    Value = std::clamp<int32_t>(Value, 1, 256);
    // Compared after clamping, so asking for 1000 when 256 are set leaves the running voices
    // alone.
    if (Value == FVoiceCount) return;
    FVoiceCount = Value;
    ReserveVoices();
}

// ---- Volume and the background -------------------------------------------------------------

float TZarvoSound::Gain() const {
    // The user's mute and the background mute are separate flags, so returning to the window does
    // not undo a mute the user chose.
    return FMute || FMutedInactive ? 0.0f : FMasterVolume;
}

void TZarvoSound::ApplyGain() {
    if (!FMixer) return;
    for (size_t v = 0; v < FVoices.size(); ++v)
        if (FVoices[v].Handle != 0)
            FMixer->SetVolume(Channel(static_cast<int>(v)),
                              FVoices[v].Volume * FVoices[v].ItemVolume * Gain());
    // The music takes the same gain as the voices, so mute and master volume cover both.
    FMixer->SetMusicVolume(FMusicVolume * Gain());
}

void TZarvoSound::SetMasterVolume(float Value) {
    FMasterVolume = Unit(Value);
    ApplyGain();
}

void TZarvoSound::SetMute(bool Value) {
    FMute = Value;
    ApplyGain();
}

void TZarvoSound::SetMusicVolume(float Value) {
    FMusicVolume = Unit(Value);
    ApplyGain();
}

void TZarvoSound::SetBackground(TSoundBackground Value) {
    FBackground = Value;
    UpdateBackground();
}

void TZarvoSound::WndHook(win::TMessage& Message, const win::TWndMethod& OldWndProc) {
    // The window's own handling runs first; the sound only observes the message afterwards.
    if (OldWndProc) OldWndProc(Message);
    switch (Message.Msg) {
    case win::WM_ACTIVATEAPP:
        FActive = Message.WParam != 0;
        UpdateBackground();
        break;
    case win::WM_SIZE:
        // Any other size message, maximising included, clears the flag and so ends a hold due to
        // minimising.
        FMinimized = Message.WParam == win::SIZE_MINIMIZED;
        UpdateBackground();
        break;
    default:
        break;
    }
}

void TZarvoSound::UpdateBackground() {
    // A minimised window counts as inactive even if no deactivation message came.
    const bool inactive = !FActive || FMinimized;
    const bool hold = (FBackground == sbPauseMinimized && FMinimized) ||
                      (FBackground == sbPauseInactive && inactive);
    const bool mute = FBackground == sbMuteInactive && inactive;
    if (mute != FMutedInactive) {
        FMutedInactive = mute;
        ApplyGain();
    }
    if (hold == FHeld) return;
    // Recorded even without a mixer, because Play and PlayMusic consult it once one is open.
    FHeld = hold;
    if (!FMixer) return;
    FMixer->PauseChannels(hold);
    // On return from the background, music the user paused stays paused; only the voices go on.
    FMixer->PauseMusic(hold || FMusicPaused);
}

// ---- Music ---------------------------------------------------------------------------------

void TZarvoSound::SetMusicFile(const std::string& Value) {
    FMusicFile = Value;
    // Before initialisation the path is merely stored, and OpenMixer opens it.
    if (FInitialized) OpenMusicFile();
}

void TZarvoSound::OpenMusicFile() {
    FMusicPaused = false;
    if (!FMixer) return;
    FMusicFile = Trim(FMusicFile);
    if (FMusicFile.empty()) {
        FMixer->CloseMusic();
        return;
    }
    // The old track is closed before the new file is checked, so a missing file leaves no track
    // open rather than the previous one.
    FMixer->CloseMusic();
    const std::string path = ResolvePath(FMusicFile);
    std::string error;
    if (!FileExists(path))
        error = "no such file";
    else
        FMixer->OpenMusic(path, error);
    if (!error.empty()) SayCannotLoad("the music", path, error);
}

void TZarvoSound::PlayMusic(int32_t Loops, int32_t FadeInMs) {
    Initialize();
    FMusicPaused = false;
    FMixer->PlayMusic(std::max(Loops, -1), FadeInMs);
    // Music asked for while held is started and paused at once, so it begins when the hold ends;
    // effects are dropped instead.
    if (FHeld) FMixer->PauseMusic(true);
}

void TZarvoSound::PlayMusic(const std::string& Filepath, int32_t Loops, int32_t FadeInMs) {
    Initialize();
    SetMusicFile(Filepath);
    PlayMusic(Loops, FadeInMs);
}

void TZarvoSound::FadeOutMusic(int32_t Ms) {
    if (FMixer) FMixer->FadeOutMusic(Ms);
}

void TZarvoSound::StopMusic() {
    FMusicPaused = false;
    if (FMixer) FMixer->StopMusic();
}

void TZarvoSound::PauseMusic() {
    FMusicPaused = true;
    if (FMixer) FMixer->PauseMusic(true);
}

void TZarvoSound::ResumeMusic() {
    FMusicPaused = false;
    // During a hold only the flag is cleared, and UpdateBackground resumes the music when the
    // window returns.
    if (FMixer && !FHeld) FMixer->PauseMusic(false);
}

bool TZarvoSound::MusicPlaying() {
    return audio::Ask(audio::Question::MusicPlaying,
                      [&]() -> int64_t { return FMixer && FMixer->MusicPlaying(); }) != 0;
}

double TZarvoSound::MusicPosition() {
    // Kept in microseconds.
    return static_cast<double>(
               audio::Ask(audio::Question::MusicPosition,
                          [&]() -> int64_t {
                              // The answer travels as a whole number: 1.25 s becomes 1250000 and
                              // is divided back to 1.25.
                              return FMixer ? std::llround(FMixer->MusicPosition() * 1e6) : 0;
                          })) /
           1e6;
}

bool TZarvoSound::DeviceOpen() {
    return audio::Ask(audio::Question::DeviceOpen, [&]() -> int64_t {
               // Asking does not initialise the component, so the answer is false until something
               // else has opened the mixer.
               if (!FMixer) return false;
               const audio::OpenResult r = FMixer->Open();
               // A silent mixer counts as a device only when the silence comes from muting, not
               // from a device that could not be opened.
               return r.open && (!r.silent || audio::Muted());
           }) != 0;
}

// ---- Screen --------------------------------------------------------------------------------

float TZarvoSound::PanOf(float X, float ScreenWidth) {
    // Written as a negation so that a NaN width is caught along with zero and negative ones; all
    // give the centre.
    if (!(ScreenWidth > 0)) return 0;
    // On a width of 800, x 600 gives 0.5, and x 900 gives 1.25, which is clamped to 1.
    return Side(2 * X / ScreenWidth - 1);
}

float TZarvoSound::ScreenPan(float X) const {
    return ZarvoScreen ? PanOf(X, static_cast<float>(ZarvoScreen->Width)) : 0.0f;
}

void TZarvoSound::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    FollowScreen(ZarvoScreen, AComponent, Operation);
}
