import React, { useState } from "react";
import { useDispatch, useSelector } from "react-redux";
import { css_image } from "../catalogue/css_image.js";
import { Icon } from "../components/Icon.jsx";
import { pressable } from "../components/pressable.js";
import { Spinner } from "../components/Spinner.jsx";
import { selectPageProps, selectUserInfo, setPage } from "../store/common_slice.js";
import { user_avatar_url, user_banner_url } from "../users/user_images.js";
import { use_latest_request } from "../util/latest_request.js";
import { FriendButton } from "../friends/FriendButton.jsx";
import { presence_text } from "../users/presence_text.js";
import { AvatarUpload, BannerUpload } from "./ProfileImageUpload.jsx";
import { use_friend_counts, use_profile_presence, use_profile_user } from "./use_profile_user.js";
import "../friends/friends.css";
import "./profile.css";

function InfoRow({ label, value, onClick }) {
  return (
    <div className={`profile-info-row${onClick ? " clickable" : ""}`} {...(onClick ? pressable(onClick) : {})}>
      <span className="profile-info-label">{label}</span>
      <span className="profile-info-value">{value ?? ""}</span>
    </div>
  );
}

const NO_UPLOAD = { preview: null, status: null };

// What the last upload sent and how it went.
function UploadStatus({ preview, status }) {
  if (!preview && !status) return null;
  return (
    <div className="profile-upload-status">
      {preview && <img className="profile-upload-preview" src={preview} alt="" />}
      {status && <span className="profile-upload-status-text">{status}</span>}
    </div>
  );
}

export function ProfilePage() {
  const dispatch = useDispatch();
  const me = useSelector(selectUserInfo);
  const name = useSelector(selectPageProps)?.username ?? "";
  const user = use_profile_user(name, me);
  const counts = use_friend_counts(user?.username);
  const presence = use_profile_presence(user?.username);
  const [upload, setUpload] = useState(NO_UPLOAD);
  const uploads = use_latest_request();

  if (!user) {
    return (
      <div className="catalogue-page profile-page profile-page-loading" data-page="profile">
        <Spinner size={32} />
      </div>
    );
  }

  const own = me?.id !== undefined && me.id === user.id;
  const others = Boolean(me?.username && user.username && me.username !== user.username);
  // Avatar and banner share one status line: it belongs to the upload chosen last, and what an
  // earlier upload reports afterwards is dropped.
  const begin_upload = () => {
    let current = () => false;
    return {
      on_start: () => {
        current = uploads.start();
        setUpload(NO_UPLOAD);
      },
      on_preview: (preview) => current() && setUpload((shown) => ({ ...shown, preview })),
      on_status: (status) => current() && setUpload((shown) => ({ ...shown, status })),
    };
  };

  return (
    <div className="catalogue-page profile-page" data-page="profile" data-username={user.username}>
      <div className="profile-banner" style={{ backgroundImage: css_image(user_banner_url(user.username)) }}>
        {own && <BannerUpload begin_upload={begin_upload} />}
      </div>
      <div className="profile-avatar-block">
        <div className="profile-avatar" style={{ backgroundImage: css_image(user_avatar_url(user.username)) }}>
          {own && <AvatarUpload begin_upload={begin_upload} />}
        </div>
        <div className="profile-main-info">
          <div className="profile-username">
            <span className="profile-username-at">@</span>
            <span className="profile-username-name">{user.username}</span>
            {own && (
              <span className="profile-username-hint">
                <Icon name="arrow_left_alt" />
                это ваше имя пользователя
              </span>
            )}
          </div>
          <div className="profile-presence">{presence_text(presence)}</div>
          {others && <FriendButton user={user} />}
          {own && <UploadStatus {...upload} />}
        </div>
      </div>
      <div className="profile-under">
        <div className="profile-under-block">
          <div className="profile-under-title">Информация</div>
          <InfoRow label="Уровень" value={user.level} onClick={() => dispatch(setPage({ page: "snake" }))} />
          <InfoRow label="Друзей" value={counts?.friends} />
          <InfoRow label="Подписчиков" value={counts?.requests} />
        </div>
        <div className="profile-under-block">
          <div className="profile-under-title">Прочее</div>
          <div className="profile-under-hint">Здесь скоро будут комментарии и витрины</div>
        </div>
      </div>
    </div>
  );
}
