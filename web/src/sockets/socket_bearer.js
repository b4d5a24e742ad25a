import { renew_if_due } from "../api/api_client.js";
import { get_access_token } from "../storage/tokens.js";
import { upgrade_refused } from "./reconnect_rules.js";

// The access token a socket connects with, kept fresh through the REST client's one renewal at a
// time: a lapsed token is renewed before connecting, and a refused upgrade gets one renewal before
// the next try. Refused again with the renewed token, another renewal would not help, so none is
// made until a connection opens again; the caller hears each refusal and whether it came after
// its renewal.
export function create_socket_bearer({ renew = renew_if_due, access_token = get_access_token } = {}) {
  let renewed_after_refusal = false;
  return {
    // `connect(token)` makes the connection with the token as it stands after any renewal due.
    async connect_with(connect) {
      await renew();
      const connection = await connect(access_token());
      renewed_after_refusal = false;
      return connection;
    },
    // After a failed attempt: null when the failure was not the token's (no network, TLS, a
    // failing server); else, once the renewal it calls for is done, whether it came after one.
    async after_failure(error) {
      if (!upgrade_refused(error)) return null;
      if (renewed_after_refusal) return { after_renewal: true };
      renewed_after_refusal = true;
      await renew({ access_refused: true });
      return { after_renewal: false };
    },
  };
}
