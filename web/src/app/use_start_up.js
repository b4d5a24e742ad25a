import { useEffect, useMemo } from "react";
import { useDispatch } from "react-redux";
import { listen_for_deep_links } from "../auth/deep_links.js";
import { make_user_loading } from "../auth/user_loading.js";
import { load_local_storage_mirror } from "../storage/local_storage.js";
import { get_refresh_token } from "../storage/tokens.js";
import { is_absent } from "../util/shapes.js";

// App's start-up work, in this order: the local-storage mirror restored, the user loaded while
// none is signed in and a refresh token is kept, deep links listened for. Gives the user loading
// (`make_user_loading`): its routine, which the sign-in page takes too, and its user check.
export function use_start_up(userInfo) {
  const dispatch = useDispatch();
  const user_loading = useMemo(() => make_user_loading(dispatch), [dispatch]);
  const { getUserInfo } = user_loading;

  useEffect(() => {
    load_local_storage_mirror().catch((error) => console.log("Ошибка восстановления:", error));
  }, []);

  useEffect(() => {
    if (is_absent(userInfo) && get_refresh_token()) getUserInfo();
  }, [userInfo, getUserInfo]);

  useEffect(() => {
    const pending = listen_for_deep_links({ dispatch, getUserInfo }).catch((error) => {
      console.log("Ошибка подписки на ссылки:", error);
      return null;
    });
    return () => {
      pending.then((unlisten) => unlisten?.()).catch(() => {});
    };
  }, [dispatch, getUserInfo]);

  return user_loading;
}
