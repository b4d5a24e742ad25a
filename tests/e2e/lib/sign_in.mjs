// The sign-in form as a user meets it: it grows in 1.5 s after the page shows and takes input
// once that has finished, however long a busy machine makes it take.
import { By } from "selenium-webdriver";

export const formShown = (app) =>
  app.waitFor(
    () =>
      app.evaluate(`const form = document.querySelector(".auth_container_2");
        return !!form && form.getAnimations().every((a) => a.playState === "finished");`),
    { what: "the sign-in form", timeout: 30000 },
  );

/** Fills in the password form and presses "Продолжить"; what follows is the caller's to wait for. */
export async function submitPasswordForm(app, username, password) {
  await app.waitFor(
    () => app.evaluate(`return !!document.querySelector('.auth_container[data-auth-mode="passwd"]')`),
    { what: "the password form", timeout: 30000 },
  );
  await formShown(app);
  for (const [placeholder, text] of [
    ["Имя пользователя", username],
    ["Пароль", password],
  ]) {
    const input = await app.driver.findElement(By.css(`input[placeholder="${placeholder}"]`));
    await input.clear();
    await input.sendKeys(text);
  }
  const pressed = await app.evaluate(
    `const button = [...document.querySelectorAll(".auth-button")].find((b) => b.textContent.trim() === "Продолжить");
     if (button) button.click();
     return !!button;`,
  );
  if (!pressed) throw new Error("no button Продолжить");
}
