// The download button of an episode row; replaced by the offline downloads work.
export function EpisodeDownloadButton() {
  return null;
}
