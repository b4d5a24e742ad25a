// The events connections the emulator holds open, and waits for the page's one.
import { control } from "./emulator.mjs";

export const eventsConnections = async (username = "demo") =>
  (await control("/ws/connections")).filter((c) => c.service === "events" && c.username === username);

// The one events connection of the page shown now, once the old page's one (if any) is gone.
export async function oneEventsConnection(app, old, { username = "demo", timeout = 30000 } = {}) {
  const [connection] = await app.waitFor(
    async () => {
      const open = await eventsConnections(username);
      return open.length === 1 && open[0].id !== old?.id && open;
    },
    { what: `one events connection${old ? ` in place of #${old.id}` : ""}`, timeout },
  );
  return connection;
}
