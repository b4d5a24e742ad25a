import { create_socket_bearer } from "../sockets/socket_bearer.js";

// A socket's token as a test hands it, with no renewal behind it.
export const fixed_bearer = (access_token) => create_socket_bearer({ renew: async () => null, access_token });
