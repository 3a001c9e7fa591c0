create table public.other(id integer);
create sequence public.t_id_seq;
create table public.t(id integer not null default nextval('public.t_id_seq'));
alter sequence public.t_id_seq owned by public.t.id;
