import { useEffect, useRef } from "react";
import { useDispatch } from "react-redux";
import { leavePages } from "../store/common_slice.js";
import { is_absent } from "../util/shapes.js";

// When the signed-in user is gone (a sign-out, refused tokens, a sign-in link for another user),
// the pages they had open go with them. A page asked for while nobody is signed in (a deep link)
// still waits for the next sign-in.
export function use_pages_per_user(userInfo) {
  const dispatch = useDispatch();
  const had_user = useRef(false);
  useEffect(() => {
    const has_user = !is_absent(userInfo);
    if (had_user.current && !has_user) dispatch(leavePages());
    had_user.current = has_user;
  }, [userInfo, dispatch]);
}
