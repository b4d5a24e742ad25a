import { common_of, field_setter } from "./common_record.js";

// Who is signed in and the connection information.
export const session_initial = {
  userInfo: undefined,
  internetInfo: undefined,
};

export const session_reducers = {
  setUserInfo: field_setter("userInfo"),
  setInternetInfo: field_setter("internetInfo"),
};

export const selectUserInfo = (state) => common_of(state).userInfo;
export const selectInternetInfo = (state) => common_of(state).internetInfo;
