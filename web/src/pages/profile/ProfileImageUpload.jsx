import React from "react";
import { Icon } from "../../components/Icon.jsx";
import { upload_profile_image } from "./upload_profile_image.js";

// A transparent file input over the picture; its overlay shows while the pointer is over it.
function ImageUpload({ kind, accept, round, callbacks }) {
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
        onChange={(event) => upload_profile_image(event, kind, callbacks)}
      />
    </>
  );
}

export const BannerUpload = ({ callbacks }) => (
  <ImageUpload kind="banner" accept="image/png, image/jpeg, image/webp" callbacks={callbacks} />
);

export const AvatarUpload = ({ callbacks }) => (
  <ImageUpload kind="avatar" accept="image/*" round callbacks={callbacks} />
);
