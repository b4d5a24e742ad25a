import React from "react";

// The library's downloads tab; replaced by the offline downloads work.
export function DownloadsTab() {
  return <div className="downloads-tab-placeholder">Загрузки появятся здесь.</div>;
}
