import { AxiosError } from "axios";

// An axios adapter answering from a function of the request: return {status, data} for an
// answer, or null for "no server answered". Every sending is recorded with its full URL.
export function fake_adapter(answer) {
  const sent = [];
  const adapter = async (config) => {
    const url = config.url.startsWith("https://") ? config.url : (config.baseURL ?? "") + config.url;
    const record = {
      method: config.method,
      url,
      base: config.baseURL,
      headers: { ...config.headers.toJSON() },
      // JSON bodies parsed; a form or other body as it was given.
      data: typeof config.data === "string" ? JSON.parse(config.data) : config.data,
    };
    sent.push(record);
    const reply = await answer(record);
    if (!reply) throw new AxiosError("Network Error", AxiosError.ERR_NETWORK, config, {});
    const response = {
      data: reply.data,
      status: reply.status,
      statusText: String(reply.status),
      headers: {},
      config,
      request: {},
    };
    const ok = config.validateStatus ? config.validateStatus(reply.status) : reply.status < 300;
    if (!ok) {
      throw new AxiosError(`Request failed with status code ${reply.status}`,
        AxiosError.ERR_BAD_RESPONSE, config, {}, response);
    }
    return response;
  };
  adapter.sent = sent;
  return adapter;
}
