import { common_of, field_setter } from "./common_record.js";

// What is being watched: the anime the anime page, the players and the download dialog work on,
// and the player's episode, translation, sources, skip segments and message banner.
export const playing_initial = {
  currentAnime: undefined,
  currentEpisode: undefined,
  currentTranslation: undefined,
  currentQualities: undefined,
  currentQuality: undefined,
  skips: undefined,
  playerMessage: undefined,
};

export const playing_reducers = {
  setCurrentAnime: field_setter("currentAnime"),
  setCurrentEpisode: field_setter("currentEpisode"),
  setCurrentTranslation: field_setter("currentTranslation"),
  setCurrentQualities: field_setter("currentQualities"),
  setCurrentQuality: field_setter("currentQuality"),
  setSkips: field_setter("skips"),
  setPlayerMessage: field_setter("playerMessage"),
};

export const selectCurrentAnime = (state) => common_of(state).currentAnime;
export const selectCurrentEpisode = (state) => common_of(state).currentEpisode;
export const selectCurrentTranslation = (state) => common_of(state).currentTranslation;
export const selectCurrentQualities = (state) => common_of(state).currentQualities;
export const selectCurrentQuality = (state) => common_of(state).currentQuality;
export const selectSkips = (state) => common_of(state).skips;
export const selectPlayerMessage = (state) => common_of(state).playerMessage;
