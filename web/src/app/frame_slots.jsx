// The update gate and the download manager wrap the page area. Until their own modules land
// they pass their children through and do nothing.
export function UpdateGate({ children }) {
  return children;
}

export function DownloadManager() {
  return null;
}
