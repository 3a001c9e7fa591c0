create sequence public.s_changed increment by 5 maxvalue 3000000000 cycle cache 10;
create sequence public.s_new as bigint start with 5000000000 maxvalue 9000000000000;
create sequence public.s_int as integer maxvalue 2000 no cycle;
create table public.t(id bigint not null default nextval('public.s_changed'), ten text,
                      so bigint default nextval('public.s_new'));
