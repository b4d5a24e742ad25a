import Hls from "hls.js";

// The player's fragment loader. For now it is the library's default loader; the offline
// downloads work replaces it with one that serves stored files from disk.
export class CachedFragmentLoader extends Hls.DefaultConfig.loader {}
