'use strict';
// Collaborations: shared log sources with a consumer key of their own, joined by invite token.
// Every change tells the clients of the users it concerns through "collaborations:changed".

const MAX_NAME = 60;

module.exports.installCollaborations = function installCollaborations(ctx, { decodeSegment }) {
  const { collaborations } = ctx.state;

  const memberOf = (c, login) => c.members.find((m) => m.login === login);
  const logins = (c) => c.members.map((m) => m.login);

  const summary = (c, login) => {
    const role = c.ownerLogin === login ? 'owner' : 'member';
    const out = {
      id: c.id,
      name: c.name,
      consumerKey: c.consumerKey,
      role,
      isOwner: role === 'owner',
      membersCount: c.members.length,
    };
    // Only the owner hands out invites.
    if (role === 'owner') out.inviteToken = c.inviteToken;
    return out;
  };

  // The collaboration of the path's id when the caller belongs to it; else a 404 has been sent.
  const findForMember = (res, rawId, login) => {
    const text = decodeSegment(rawId);
    const id = text !== null && /^[0-9]+$/.test(text) ? Number(text) : NaN;
    const c = collaborations.get(id);
    if (!c || !memberOf(c, login)) {
      ctx.sendJson(res, 404, { msg: 'Совместный доступ не найден' });
      return null;
    }
    return c;
  };

  ctx.createCollaboration = (owner, name) => {
    const c = {
      id: ctx.state.nextCollaborationId++,
      name,
      consumerKey: `ck_${ctx.randomId(18)}`,
      ownerLogin: owner.login,
      members: [{ id: owner.id, login: owner.login, role: 'owner' }],
      inviteToken: ctx.randomId(9),
    };
    collaborations.set(c.id, c);
    return c;
  };

  ctx.route('GET', /^\/collaborations$/, (req, res) => {
    const me = ctx.requireAuth(req, res);
    if (!me) return;
    const list = [...collaborations.values()]
      .filter((c) => memberOf(c, me.user.login))
      .map((c) => summary(c, me.user.login));
    ctx.sendJson(res, 200, { collaborations: list });
  });

  ctx.route('GET', /^\/collaborations\/([^/]+)$/, (req, res, match) => {
    const me = ctx.requireAuth(req, res);
    if (!me) return;
    const c = findForMember(res, match[1], me.user.login);
    if (!c) return;
    const members = c.members.map((m) => ({ id: m.id, login: m.login, role: m.role }));
    ctx.sendJson(res, 200, { collaboration: { ...summary(c, me.user.login), members } });
  });

  ctx.route('POST', /^\/collaborations$/, async (req, res) => {
    const me = ctx.requireAuth(req, res);
    if (!me) return;
    const body = await ctx.readJson(req);
    const name = body && typeof body.name === 'string' ? body.name.trim() : '';
    if (name.length === 0) return ctx.sendJson(res, 400, { msg: 'Укажите название' });
    if (name.length > MAX_NAME) return ctx.sendJson(res, 400, { msg: 'Максимум 60 символов' });
    const c = ctx.createCollaboration(me.user, name);
    ctx.notifyCollaborationsChanged([me.user.login]);
    ctx.sendJson(res, 200, { collaboration: summary(c, me.user.login) });
  });

  ctx.route('POST', /^\/collaborations\/join\/([^/]+)$/, (req, res, match) => {
    const me = ctx.requireAuth(req, res);
    if (!me) return;
    const token = decodeSegment(match[1]);
    const c = [...collaborations.values()].find((x) => token !== null && x.inviteToken === token);
    if (!c) return ctx.sendJson(res, 404, { msg: 'Приглашение не найдено' });
    if (memberOf(c, me.user.login)) {
      return ctx.sendJson(res, 200, { alreadyMember: true, collaborationId: c.id });
    }
    c.members.push({ id: me.user.id, login: me.user.login, role: 'member' });
    ctx.notifyCollaborationsChanged(logins(c));
    ctx.sendJson(res, 200, { status: 'ok', alreadyMember: false, collaborationId: c.id });
  });

  ctx.route('POST', /^\/collaborations\/([^/]+)\/leave$/, (req, res, match) => {
    const me = ctx.requireAuth(req, res);
    if (!me) return;
    const c = findForMember(res, match[1], me.user.login);
    if (!c) return;
    if (c.ownerLogin === me.user.login) {
      return ctx.sendJson(res, 403, { msg: 'Владелец не может выйти из совместного доступа' });
    }
    const before = logins(c);
    c.members = c.members.filter((m) => m.login !== me.user.login);
    ctx.notifyCollaborationsChanged(before);
    ctx.sendJson(res, 200, { status: 'ok' });
  });

  ctx.route('DELETE', /^\/collaborations\/([^/]+)$/, (req, res, match) => {
    const me = ctx.requireAuth(req, res);
    if (!me) return;
    const c = findForMember(res, match[1], me.user.login);
    if (!c) return;
    if (c.ownerLogin !== me.user.login) {
      return ctx.sendJson(res, 403, { msg: 'Удалить может только владелец' });
    }
    collaborations.delete(c.id);
    ctx.notifyCollaborationsChanged(logins(c));
    ctx.sendJson(res, 200, { status: 'ok' });
  });

  ctx.route('DELETE', /^\/collaborations\/([^/]+)\/members\/([^/]+)$/, (req, res, match) => {
    const me = ctx.requireAuth(req, res);
    if (!me) return;
    const c = findForMember(res, match[1], me.user.login);
    if (!c) return;
    if (c.ownerLogin !== me.user.login) {
      return ctx.sendJson(res, 403, { msg: 'Удалять участников может только владелец' });
    }
    const memberText = decodeSegment(match[2]);
    const member = c.members.find((m) => String(m.id) === memberText);
    if (!member) return ctx.sendJson(res, 404, { msg: 'Участник не найден' });
    if (member.role === 'owner') return ctx.sendJson(res, 400, { msg: 'Нельзя удалить владельца' });
    const before = logins(c);
    c.members = c.members.filter((m) => m !== member);
    ctx.notifyCollaborationsChanged(before);
    ctx.sendJson(res, 200, { status: 'ok' });
  });
};
