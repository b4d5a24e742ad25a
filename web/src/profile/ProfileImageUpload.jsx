import React from "react";
import { Icon } from "../components/Icon.jsx";
import { upload_profile_image } from "./upload_profile_image.js";

// A transparent file input over the picture; its overlay shows while the pointer is over it.
// `begin_upload` gives the callbacks of one upload.
function ImageUpload({ kind, accept, round, begin_upload }) {
  const extra = round ? " profile-avatar-change" : "";
  return (
    <>
      <div className={`profile-banner-change${extra}`}>
        <Icon name="image" />
      </div>
      <input
        type="file"
        className={`profile-banner-change-input${round ? " profile-avatar-change-input" : ""}`}
        accept={accept}
        aria-label={kind === "banner" ? "Сменить баннер" : "Сменить аватар"}
        onChange={(event) => upload_profile_image(event, kind, begin_upload())}
      />
    </>
  );
}

export const BannerUpload = ({ begin_upload }) => (
  <ImageUpload kind="banner" accept="image/png, image/jpeg, image/webp" begin_upload={begin_upload} />
);

export const AvatarUpload = ({ begin_upload }) => (
  <ImageUpload kind="avatar" accept="image/*" round begin_upload={begin_upload} />
);
