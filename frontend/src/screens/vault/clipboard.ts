import { ignoreFailure } from '../../api/ignored';
// Copies a secret and takes it off the clipboard again after a while, unless something else has
// been copied since.
export const SECRET_CLEAR_MS = 30_000;

export async function copySecret(text: string, clearAfterMs = SECRET_CLEAR_MS): Promise<void> {
  await navigator.clipboard.writeText(text);
  setTimeout(() => {
    void (async () => {
      try {
        // Only the very text copied here is cleared: a later copy of the user's own stays.
        if ((await navigator.clipboard.readText()) === text) await navigator.clipboard.writeText('');
      } catch (e) {
        ignoreFailure('keychain', 'a clipboard that cannot be read back is left alone', e);
      }
    })();
  }, clearAfterMs);
}
