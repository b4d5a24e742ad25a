import React from "react";
import { useSelector } from "react-redux";
import { selectInternetInfo } from "../store/common_slice.js";
import { AppVersionLabel } from "./AppVersionLabel.jsx";
import { SettingEntry } from "./SettingEntry.jsx";

export function VersionSetting({ query }) {
  return (
    <SettingEntry id="version" query={query}>
      <div className="value-block">
        <AppVersionLabel />
      </div>
    </SettingEntry>
  );
}

const shown = (value) => (value === undefined || value === null ? "" : String(value));

// Blurred until the mouse button is held down on it.
export function ConnectionInfoSetting({ query }) {
  const info = useSelector(selectInternetInfo) ?? {};
  return (
    <SettingEntry id="connection" query={query}>
      <div className="value-block spoiler">
        <div>{`Местоположение: ${shown(info.country)}, ${shown(info.city)}`}</div>
        <div>{`IP: ${shown(info.ip)}`}</div>
      </div>
    </SettingEntry>
  );
}
