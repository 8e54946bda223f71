#pragma once
// The game's music: a 34-second loop written as a short pattern and synthesised when the game
// starts, so it costs the package nothing; the synthesis runs beside the game's thread, which
// only checks the pattern, and the music starts once it is made. It plays under everything, quietly, from the main page
// on; "Music" (1 on, 0 off, default 1) in the preferences turns it off, and the level-complete
// jingle ducks it.
#include "engine/audio/late_clip.h"
#include "engine/audio/wav.h"
#include "engine/synth/music.h"

namespace game {

const engine::synth::MusicPattern& GameMusicPattern();
// The loop, made on first use and kept for the life of the process (the pattern never changes,
// so every runtime of a process shares it); null, with an error logged once, if it cannot be made.
const engine::SoundClip* GameMusic();
// The same loop, being made: the first call checks the pattern (an error is logged once, and the
// loop is then never made) and starts the synthesis on a thread of its own. For the mixer.
const engine::LateClip& GameMusicLate();

}  // namespace game
