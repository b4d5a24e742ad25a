import axios from "axios";

// Requests that must bypass api_client's handlers: the two token calls and the connection
// information. They carry no client tag and no bearer token and are never failed over. Every
// status resolves; callers judge it.
export const direct_client = axios.create({ validateStatus: () => true });
